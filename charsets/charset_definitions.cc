// The loader of character-set definition documents: it turns the reader's events into a
// template descriptor and hands each collation element to the registry.
#include <string.h>

#include "charsets/registry.h"
#include "charsets/xml_reader.h"

namespace {

// Fills one template descriptor from the events of an XML reader and passes it on each time a
// collation element ends. kind_of turns the reader's current path into a Kind, on which the three
// callbacks switch: on_enter resets state, on_value stores a value and on_leave hands over the
// template. The template's pointers lead into the CHARSET_FILE_INFO on the stack of
// parse_charset_definitions, so the receiver must copy what it keeps. A set's names and maps must
// come before its collations in the document, since later values miss the handover.
enum Kind {
  kNone = 0,
  // A known element with nothing to store; the callbacks treat it just like kNone.
  kIgnored = 1,
  kCollationId = 2,
  kCharsetName = 3,
  kFamily = 4,
  kOrder = 5,
  kCollationName = 6,
  kFlag = 7,
  kCharset = 8,
  kCollation = 9,
  kUpperMap = 10,
  kLowerMap = 11,
  kUnicodeMap = 12,
  kSortMap = 13,
  kCtypeMap = 14,
  kPrimaryId = 15,
  kBinaryId = 16,
  kDescription = 17,
  kRuleReset = 18,
  kRulePrimary = 19,
  kRuleSecondary = 20,
  kRuleTertiary = 21,
};

struct PathKind {
  const char *path;
  Kind kind;
};

// In this order: the first entry that starts with the reader's path decides.
constexpr PathKind kPaths[] = {
    {"xml", kIgnored},
    {"xml/version", kIgnored},
    {"xml/encoding", kIgnored},
    {"charsets", kIgnored},
    {"charsets/max-id", kIgnored},
    {"charsets/charset", kCharset},
    {"charsets/charset/primary-id", kPrimaryId},
    {"charsets/charset/binary-id", kBinaryId},
    {"charsets/charset/name", kCharsetName},
    {"charsets/charset/family", kFamily},
    {"charsets/charset/description", kDescription},
    {"charsets/charset/alias", kIgnored},
    {"charsets/charset/ctype", kIgnored},
    {"charsets/charset/ctype/map", kCtypeMap},
    {"charsets/charset/upper", kIgnored},
    {"charsets/charset/upper/map", kUpperMap},
    {"charsets/charset/lower", kIgnored},
    {"charsets/charset/lower/map", kLowerMap},
    {"charsets/charset/unicode", kIgnored},
    {"charsets/charset/unicode/map", kUnicodeMap},
    {"charsets/charset/collation", kCollation},
    {"charsets/charset/collation/name", kCollationName},
    {"charsets/charset/collation/id", kCollationId},
    {"charsets/charset/collation/order", kOrder},
    {"charsets/charset/collation/flag", kFlag},
    {"charsets/charset/collation/map", kSortMap},
    {"charsets/charset/collation/rules/reset", kRuleReset},
    {"charsets/charset/collation/rules/p", kRulePrimary},
    {"charsets/charset/collation/rules/s", kRuleSecondary},
    {"charsets/charset/collation/rules/t", kRuleTertiary},
};

// Tied to the 20 in append_rule: two spaces, a symbol of up to 3 characters and 15 of value.
constexpr size_t kMaxRuleValue = 15;

Kind kind_of(const char *path, size_t length) {
  for (const PathKind &p : kPaths) {
    // The path is compared over its own length, so it also matches longer entries. A parent must
    // therefore stand before its children: if "charsets/charset/primary-id" came first, the path
    // "charsets/charset" would yield kPrimaryId. The length test keeps memcmp inside the entry,
    // and a path deeper than the listed ones gives kNone.
    if (strlen(p.path) >= length && memcmp(p.path, path, length) == 0) return p.kind;
  }
  return kNone;
}

CHARSET_FILE_INFO *loader(XML_READER *reader) {
  return static_cast<CHARSET_FILE_INFO *>(reader->user_data);
}

size_t current_path_length(const XML_READER *reader) {
  // The length comes from the reader's end pointer, so the path needs no terminating zero.
  return static_cast<size_t>(reader->path_end - reader->path);
}

// Leading decimal digits; a value too large for 32 bits stays at the largest, so that it can
// never wrap around onto a real collation number.
uint32_t decimal(const char *text, size_t length) {
  uint64_t v = 0;
  // Text without a leading digit gives 0, which add_loaded_collation takes as no number and
  // resolves by the collation's name.
  for (size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; i++) {
    v = v * 10 + static_cast<uint64_t>(text[i] - '0');
    // Checked at each digit, so v is below 2^32 before the multiplication and cannot overflow 64
    // bits.
    if (v > 0xFFFFFFFFu) return 0xFFFFFFFFu;
  }
  return static_cast<uint32_t>(v);
}

void copy_text(char *to, size_t room, const char *text, size_t length) {
  // Longer text is cut to leave space for the terminator. room must be at least 1, or the
  // subtraction wraps.
  if (length > room - 1) length = room - 1;
  memcpy(to, text, length);
  to[length] = '\0';
}

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hexadecimal values separated by white space, stored in order; at most `count` of them.
// Runs of separators count as one, so maps may be laid out over indented lines.
template <typename T>
void read_map(T *table, size_t count, const char *text, size_t length) {
  const char *p = text;
  const char *end = text + length;
  for (size_t stored = 0; stored < count; stored++) {
    while (p < end && is_separator(*p)) p++;
    // With fewer values than count, the remaining entries keep what they held.
    if (p >= end) return;
    uint32_t v = 0;
    for (; p < end && !is_separator(*p); p++) {
      int d = hex_digit(*p);
      // Characters that are not hex digits are skipped, so "0x41" reads as 0x41: the x adds
      // nothing.
      if (d >= 0) v = (v << 4) | static_cast<uint32_t>(d);
    }
    // Only the low bits that fit T are kept; "141" in a table of bytes becomes 0x41.
    table[stored] = static_cast<T>(v);
  }
}

// "primary", "binary" and "compiled", compared over the value's own length: a prefix of a word
// (the empty value too) counts as the first such word.
uint32_t flag_bits(const char *text, size_t length) {
  struct Flag {
    const char *word;
    uint32_t bit;
  };
  constexpr Flag kFlags[] = {
      {"primary", CHARSET_PRIMARY}, {"binary", CHARSET_BINSORT}, {"compiled", CHARSET_COMPILED}};
  for (const Flag &f : kFlags) {
    // The length test keeps memcmp within the word. "b" gives CHARSET_BINSORT, while "binaryx"
    // matches nothing.
    if (length <= strlen(f.word) && memcmp(f.word, text, length) == 0) return f.bit;
  }
  return 0;
}

// Adds one rule to the tailoring text. A reset on "a" and then a primary rule "b" build " & a <
// b".
void append_rule(CHARSET_FILE_INFO *info, const char *symbol, const char *text, size_t length) {
  if (length > kMaxRuleValue) length = kMaxRuleValue;
  // 20 is the longest possible addition, and the strict bound leaves one byte for the terminator.
  // A rule that might not fit is dropped without an error.
  if (info->tailoring_length + 20 >= sizeof info->tailoring) return;
  char *p = info->tailoring + info->tailoring_length;
  *p++ = ' ';
  size_t n = strlen(symbol);
  memcpy(p, symbol, n);
  p += n;
  *p++ = ' ';
  memcpy(p, text, length);
  p += length;
  *p = '\0';
  info->tailoring_length = static_cast<size_t>(p - info->tailoring);
  // Set with each rule, because on_enter clears the template's pointers for every new character
  // set.
  info->template_cs.tailoring = info->tailoring;
}

int on_enter(XML_READER *reader, const char *, size_t) {
  CHARSET_FILE_INFO *info = loader(reader);
  switch (kind_of(reader->path, current_path_length(reader))) {
    case kCharset:
      // Only the descriptor is cleared, not the buffers behind it. A null pointer then means that
      // the document gave no such value, which the registry tests for.
      memset(&info->template_cs, 0, sizeof info->template_cs);
      break;
    case kCollation:
      // The first rule of this collation overwrites the text from its start.
      info->tailoring_length = 0;
      break;
    default:
      break;
  }
  return 0;
}

int on_value(XML_READER *reader, const char *text, size_t length) {
  CHARSET_FILE_INFO *info = loader(reader);
  CHARSET_INFO &t = info->template_cs;
  switch (kind_of(reader->path, current_path_length(reader))) {
    case kPrimaryId:
      // Kept beside the collation's own number: register_into compares the two and sets
      // CHARSET_PRIMARY when they are equal. The binary id works the same way for CHARSET_BINSORT.
      t.primary_number = decimal(text, length);
      break;
    case kBinaryId:
      t.binary_number = decimal(text, length);
      break;
    case kCollationId:
      t.number = decimal(text, length);
      break;
    case kCharsetName:
      copy_text(info->charset_name, sizeof info->charset_name, text, length);
      t.charset_name = info->charset_name;
      break;
    case kCollationName:
      copy_text(info->collation_name, sizeof info->collation_name, text, length);
      t.collation_name = info->collation_name;
      break;
    case kDescription:
      copy_text(info->comment, sizeof info->comment, text, length);
      t.comment = info->comment;
      break;
    case kFlag:
      // Flags add up, so "primary" and then "compiled" set both bits. add_loaded_collation clears
      // the state after registering a collation.
      t.state |= flag_bits(text, length);
      break;
    case kCtypeMap:
      // The pointer is set only when a map is present, so a missing map stays null instead of
      // pointing to a table of zeros.
      read_map(info->ctype_map, sizeof info->ctype_map, text, length);
      t.ctype_map = info->ctype_map;
      break;
    case kUpperMap:
      read_map(info->upper_map, sizeof info->upper_map, text, length);
      t.upper_map = info->upper_map;
      break;
    case kLowerMap:
      read_map(info->lower_map, sizeof info->lower_map, text, length);
      t.lower_map = info->lower_map;
      break;
    case kSortMap:
      read_map(info->sort_order, sizeof info->sort_order, text, length);
      t.sort_order = info->sort_order;
      break;
    case kUnicodeMap:
      // The count is in entries, not bytes, so sizeof would be too large for entries wider than a
      // byte.
      read_map(info->to_unicode, CHARSET_TABLE_SIZE, text, length);
      t.to_unicode = info->to_unicode;
      break;
    case kRuleReset:
      append_rule(info, "&", text, length);
      break;
    case kRulePrimary:
      append_rule(info, "<", text, length);
      break;
    case kRuleSecondary:
      append_rule(info, "<<", text, length);
      break;
    case kRuleTertiary:
      append_rule(info, "<<<", text, length);
      break;
    default:
      break;
  }
  return 0;
}

int on_leave(XML_READER *reader, const char *, size_t) {
  CHARSET_FILE_INFO *info = loader(reader);
  if (kind_of(reader->path, current_path_length(reader)) == kCollation) {
    // By now the collation's id, name, flags, map and rules have been stored. The set's shared
    // maps stay in the template for the next collation, and the callback's result goes back to the
    // reader.
    return info->add_collation(&info->template_cs);
  }
  return 0;
}

}  // namespace

extern "C" xo_bool parse_charset_definitions(const char *document, size_t length,
                                             add_collation_fn add_collation) {
  // about 3 KB: the loader state of one document
  CHARSET_FILE_INFO info;
  // Starts with null pointers and an empty tailoring, even if a document opens without a charset
  // element.
  memset(&info, 0, sizeof info);
  info.add_collation = add_collation;
  XML_READER reader;
  // The callbacks get info back through user_data, which is what loader casts.
  xml_reader_init(&reader, document, length, 0, &info, on_enter, on_value, on_leave);
  return xml_read(&reader) != 0 ? 1 : 0;
}
