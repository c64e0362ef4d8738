// Keyword lists: lookup of a name by its whole text or a unique beginning, and sets of names.
#include <stdlib.h>
#include <string.h>

#include "charsets/registry.h"
#include "quarn.h"

namespace {

// Names compare without regard to Latin-1 case, as the latin1_swedish_ci descriptor folds it.
unsigned char latin1_upper(unsigned char c) { return default_charset->upper_map[c]; }

// Turns a text into a one-based position in a keyword list, and a comma-separated text into a bit
// set. The set lookup passes each element through the single lookup, which folds Latin-1 case and
// takes a comma as the end of the text only when its flags say so.
bool ends_text(char c, unsigned int flags) {
  return c == '\0' || ((flags & FIND_KEYWORD_COMMA_TERM) && c == ',');
}

// "#n#" as position n; 0 when it is not of that form or outside the list.
int numbered_position(const char *text, const TYPELIB *list) {
  size_t n = strlen(text);
  if (n < 3 || text[0] != '#' || text[n - 1] != '#') return 0;
  long value = 0;
  for (size_t i = 1; i + 1 < n; i++) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = value * 10 + (text[i] - '0');
    // Stops a long run of digits before value can overflow.
    if (value > 1000000) return 0;
  }
  return value >= 1 && value <= static_cast<long>(list->count) ? static_cast<int>(value) : 0;
}

}  // namespace

extern "C" int find_keyword(const char *text, const TYPELIB *list, unsigned int flags) {
  if (!text || !list || !list->type_names) return 0;
  int candidates = 0;
  int candidate = 0;
  for (unsigned int pos = 0; pos < list->count && list->type_names[pos]; pos++) {
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *name = reinterpret_cast<const unsigned char *>(list->type_names[pos]);
    while (*name && !ends_text(static_cast<char>(*t), flags) &&
           latin1_upper(*t) == latin1_upper(*name)) {
      t++;
      name++;
    }
    if (!*name) {
      while (*t == ' ') t++;
      if (ends_text(static_cast<char>(*t), flags)) return static_cast<int>(pos) + 1;
    } else if (ends_text(static_cast<char>(*t), flags)) {
      // A beginning of this name; with FIND_KEYWORD_FULL_NAME it only makes the result -1.
      candidates++;
      candidate = static_cast<int>(pos) + 1;
    }
  }
  if (candidates) {
    if (ends_text(text[0], flags)) return 0;
    if (candidates > 1 || (flags & FIND_KEYWORD_FULL_NAME)) return -1;
    return candidate;
  }
  if (flags & FIND_KEYWORD_ALLOW_NUMBER) return numbered_position(text, list);
  return 0;
}

extern "C" uint64_t find_keyword_set(const char *text, const TYPELIB *list, int *error_position) {
  *error_position = 0;
  if (!text || !*text || !list || list->count == 0) return 0;
  uint64_t set = 0;
  int element = 1;
  const char *start = text;
  for (;;) {
    int pos = find_keyword(start, list, FIND_KEYWORD_NO_REPLACE | FIND_KEYWORD_COMMA_TERM);
    // Position pos takes bit pos - 1, so nothing past 64 fits: "one,three" with positions 1 and 3
    // gives 1 + 4 = 5. An empty element, as after a trailing comma, fails here too and discards
    // the whole set.
    if (pos <= 0 || pos > 64) {
      *error_position = element;
      return 0;
    }
    set |= uint64_t{1} << (pos - 1);
    const char *comma = strchr(start, ',');
    if (!comma) break;
    start = comma + 1;
    element++;
  }
  return set;
}

extern "C" const char *keyword_name(const TYPELIB *list, unsigned int index) {
  if (!list || index >= list->count || !list->type_names || !list->type_names[index]) return "?";
  return list->type_names[index];
}
