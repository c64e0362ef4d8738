// The tailoring rule parser of the Unicode collations. A rule text is a sequence of resets
// ("& X") and relations ("< Y", "<< Y", "<<< Y": a difference at level 1, 2 or 3 from the
// last reset); a relation to two letters ("< ch") defines a two-character unit. Characters are
// ASCII letters or "\u" followed by hexadecimal digits.
#include <string.h>

#include "charsets/uca_tables.h"
#include "runtime/format.h"

namespace quarn::uca {
namespace {

enum class Item { End, Reset, Difference, Character, Unknown };

// Code points above this are no character of the Unicode sets; longer digit runs stay here.
constexpr uint32_t kTooLarge = 0x110000;

struct Lexer {
  const char *p;
  const char *end;
  const char *item_start = nullptr;
  int level = 0;      // of a Difference
  uint32_t code = 0;  // of a Character

  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  Item next() {
    while (p < end && is_space(*p)) p++;
    item_start = p;
    if (p == end) return Item::End;
    char c = *p;
    if (c == '&') {
      p++;
      return Item::Reset;
    }
    if (c == '<') {
      level = 0;
      while (p < end && *p == '<' && level < 3) {
        p++;
        level++;
      }
      return Item::Difference;
    }
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
      p++;
      code = static_cast<unsigned char>(c);
      return Item::Character;
    }
    if (c == '\\' && end - p >= 3 && p[1] == 'u' && hex_value(p[2]) >= 0) {
      p += 2;
      code = 0;
      for (int d; p < end && (d = hex_value(*p)) >= 0; p++) {
        code = code < kTooLarge ? code * 16 + static_cast<uint32_t>(d) : kTooLarge;
      }
      return Item::Character;
    }
    return Item::Unknown;
  }
};

int fail(const char *message, const Lexer &lex, char *error, size_t room) {
  if (error != nullptr && room > 0) {
    size_t left = static_cast<size_t>(lex.end - lex.item_start);
    int shown = static_cast<int>(left < 29 ? left : 29);
    format_text(error, room, "%s at '%.*s'", message, shown, lex.item_start);
  }
  return -1;
}

}  // namespace

int parse_tailoring(const char *text, size_t length, TAILORING_RULE *rules, size_t max_rules,
                    char *error, size_t room) {
  if (error != nullptr && room > 0) error[0] = '\0';
  Lexer lex{text, text + length};
  size_t count = 0;
  uint32_t base = 0;
  int32_t level[3] = {0, 0, 0};
  Item item = lex.next();
  if (item == Item::Unknown) return fail("Unknown character", lex, error, room);
  if (item != Item::Reset && item != Item::End) return fail("& expected", lex, error, room);
  while (item != Item::End) {
    if (item == Item::Unknown) return fail("Unknown character", lex, error, room);
    if (item == Item::Character) return fail("& or < expected", lex, error, room);
    bool reset = item == Item::Reset;
    int k = lex.level;
    item = lex.next();
    if (item == Item::Unknown) return fail("Unknown character", lex, error, room);
    if (item != Item::Character) return fail("character expected", lex, error, room);
    if (reset) {
      base = lex.code;
      level[0] = level[1] = level[2] = 0;
      item = lex.next();
      continue;
    }
    if (count == max_rules) return fail("Too many rules", lex, error, room);
    level[k - 1]++;
    for (int i = k; i < 3; i++) level[i] = 0;
    TAILORING_RULE &r = rules[count++];
    r.base = base;
    r.character = lex.code;
    r.second_character = 0;
    item = lex.next();
    if (item == Item::Character) {
      r.second_character = lex.code;
      item = lex.next();
    }
    r.level1_difference = level[0];
    r.level2_difference = level[1];
    r.level3_difference = level[2];
  }
  return static_cast<int>(count);
}

}  // namespace quarn::uca
