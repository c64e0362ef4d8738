/*
 * Turns declared SQL types into column metadata and stored SQLite values into the text sent for
 * them. A declaration is first split into base name, arguments and modifiers, then matched by
 * exact base name, and only after that by SQLite-like substring rules; computed columns are typed
 * from their values instead. The resulting TypeInfo steers the text conversion, whose output
 * depends on its type, decimals, zerofill, length and bit width, so a change in the mapping also
 * changes how values print. No state is kept between calls.
 */
#include "type_mapping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "protocol.h"

namespace testd {

namespace {

std::string upper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because toupper is undefined for negative values. The
  // length stays the same, so parse can use offsets from the upper-case copy in the original text.
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Splits "NAME(args) words" into the base name, the argument text and the trailing words.
struct ParsedType {
  std::string base;
  // The text between the outer parentheses, in its original case.
  std::string args;
  bool has_args = false;
  // Also set by ZEROFILL alone.
  bool is_unsigned = false;
  bool zerofill = false;
};

ParsedType parse(std::string_view declared) {
  ParsedType p;
  // Matching uses this upper-case copy. For example "int(10) zerofill" gives base INT, args "10"
  // and both modifier flags.
  std::string u = upper(declared);
  size_t i = 0;
  while (i < u.size() && std::isspace(static_cast<unsigned char>(u[i]))) ++i;
  size_t start = i;
  while (i < u.size() && (std::isalnum(static_cast<unsigned char>(u[i])) || u[i] == '_')) ++i;
  p.base = u.substr(start, i - start);
  // "DOUBLE PRECISION", "CHARACTER VARYING", "LONG VARCHAR" and friends.
  auto rest = u.substr(i);
  if (p.base == "DOUBLE" && rest.find("PRECISION") != std::string::npos) p.base = "DOUBLE";
  if (p.base == "CHARACTER" && rest.find("VARYING") != std::string::npos) p.base = "VARCHAR";
  if (p.base == "CHARACTER") p.base = "CHAR";
  while (i < u.size() && std::isspace(static_cast<unsigned char>(u[i]))) ++i;
  if (i < u.size() && u[i] == '(') {
    int depth = 0;
    bool quoted = false;
    size_t open = i;
    // Parentheses inside quotes do not count, so ENUM('a)','b') ends at the last one. A doubled
    // quote closes and reopens the string, which leaves the state right.
    for (; i < u.size(); ++i) {
      char c = u[i];
      if (quoted) {
        if (c == '\'') quoted = false;
        continue;
      }
      if (c == '\'')
        quoted = true;
      else if (c == '(')
        ++depth;
      else if (c == ')' && --depth == 0)
        break;
    }
    // Cut from the original text, not the upper-case copy, so that ENUM and SET values keep their
    // case.
    p.args = std::string(declared.substr(open + 1, i - open - 1));
    p.has_args = true;
    if (i < u.size()) ++i;
  }
  // Only the text after the arguments is searched, so an ENUM value that contains UNSIGNED does
  // not set the flag.
  auto words = u.substr(std::min(i, u.size()));
  p.is_unsigned = words.find("UNSIGNED") != std::string::npos;
  p.zerofill = words.find("ZEROFILL") != std::string::npos;
  if (p.zerofill) p.is_unsigned = true;
  return p;
}

// Reads comma-separated decimal numbers and skips other characters, so "10, 2" gives 10 and 2.
// Empty arguments give an empty list, which callers take as no length declared.
std::vector<uint32_t> numbers(const std::string& args) {
  std::vector<uint32_t> out;
  uint32_t v = 0;
  bool any = false;
  for (char c : args) {
    if (c >= '0' && c <= '9') {
      v = v * 10 + static_cast<uint32_t>(c - '0');
      any = true;
    } else if (c == ',') {
      out.push_back(v);
      v = 0;
      any = false;
    }
  }
  // The last number has no comma after it and is added here; without digits nothing is added, so
  // "10," gives just 10.
  if (any) out.push_back(v);
  return out;
}

// The quoted values of an ENUM or SET list, with '' read as one quote.
std::vector<std::string> quoted_values(const std::string& args) {
  std::vector<std::string> out;
  std::string cur;
  bool in = false;
  // Text outside quotes is skipped and each closing quote ends a value: 'a','it''s' gives a and
  // it's. An empty pair of quotes still yields an empty value.
  for (size_t i = 0; i < args.size(); ++i) {
    char c = args[i];
    if (!in) {
      if (c == '\'') {
        in = true;
        cur.clear();
      }
      continue;
    }
    if (c == '\'') {
      if (i + 1 < args.size() && args[i + 1] == '\'') {
        cur.push_back('\'');
        ++i;
      } else {
        in = false;
        out.push_back(cur);
      }
    } else {
      cur.push_back(c);
    }
  }
  return out;
}

TypeInfo integer_type(uint8_t code, uint32_t signed_len, uint32_t unsigned_len,
                      const ParsedType& p) {
  TypeInfo t;
  t.type = code;
  t.is_unsigned = p.is_unsigned;
  t.zerofill = p.zerofill;
  auto n = numbers(p.args);
  // A declared width above zero wins over the defaults: INT(5) gives 5, INT gives 11 and INT
  // UNSIGNED gives 10.
  t.length = !n.empty() && n[0] > 0 ? n[0] : (p.is_unsigned ? unsigned_len : signed_len);
  t.flags = static_cast<uint16_t>((p.is_unsigned ? FIELD_FLAG_UNSIGNED : 0) |
                                  (p.zerofill ? FIELD_FLAG_ZEROFILL : 0));
  return t;
}

}  // namespace

TypeInfo map_declared_type(std::string_view declared) {
  ParsedType p = parse(declared);
  const std::string& b = p.base;
  auto n = numbers(p.args);
  TypeInfo t;
  if (b == "TINYINT" || b == "INT1") return integer_type(TYPE_TINYINT, 4, 3, p);
  if (b == "BOOL" || b == "BOOLEAN") {
    // Replaces whatever was declared, because integer_type reads the arguments again; the length
    // is therefore 1 for either spelling.
    p.args = "1";
    return integer_type(TYPE_TINYINT, 1, 1, p);
  }
  if (b == "SMALLINT" || b == "INT2") return integer_type(TYPE_SMALLINT, 6, 5, p);
  if (b == "MEDIUMINT" || b == "INT3") return integer_type(TYPE_MEDIUMINT, 9, 8, p);
  if (b == "INT" || b == "INTEGER" || b == "INT4") return integer_type(TYPE_INT, 11, 10, p);
  if (b == "BIGINT" || b == "INT8") return integer_type(TYPE_BIGINT, 20, 20, p);
  if (b == "FLOAT" || b == "DOUBLE" || b == "REAL") {
    t.type = b == "FLOAT" ? TYPE_FLOAT : TYPE_DOUBLE;
    t.is_unsigned = p.is_unsigned;
    t.zerofill = p.zerofill;
    t.flags = static_cast<uint16_t>((p.is_unsigned ? FIELD_FLAG_UNSIGNED : 0) |
                                    (p.zerofill ? FIELD_FLAG_ZEROFILL : 0));
    // FLOAT(7,3) gets length 7 and 3 decimals, which text_value prints as fixed digits. With fewer
    // than two numbers decimals becomes 31, which text_value takes as no fixed scale and prints
    // the shortest form.
    if (n.size() >= 2) {
      t.length = n[0];
      t.decimals = static_cast<uint8_t>(n[1]);
    } else {
      t.length = b == "FLOAT" ? 12 : 22;
      t.decimals = 31;
    }
    return t;
  }
  if (b == "DECIMAL" || b == "DEC" || b == "NUMERIC" || b == "FIXED") {
    uint32_t m = n.size() >= 1 ? n[0] : 10;
    uint32_t d = n.size() >= 2 ? n[1] : 0;
    t.type = TYPE_NUMERIC;
    t.is_unsigned = p.is_unsigned;
    t.zerofill = p.zerofill;
    t.decimals = static_cast<uint8_t>(d);
    // Digits, plus one for the point when there is a fraction, plus one for the sign unless
    // unsigned: DECIMAL(10,2) gives 12, DECIMAL(10,2) UNSIGNED gives 11 and plain DECIMAL gives
    // 11.
    t.length = m + (d > 0 ? 1 : 0) + (p.is_unsigned ? 0 : 1);
    t.flags = static_cast<uint16_t>((p.is_unsigned ? FIELD_FLAG_UNSIGNED : 0) |
                                    (p.zerofill ? FIELD_FLAG_ZEROFILL : 0));
    return t;
  }
  if (b == "DATE") {
    t.type = TYPE_DATE;
    t.length = 10;
    t.flags = FIELD_FLAG_BINARY;
    return t;
  }
  if (b == "TIME") {
    t.type = TYPE_TIME;
    // Fractional digits add themselves and the point, so TIME(3) gives 10 + 4 = 14.
    t.length = 10 + (!n.empty() && n[0] > 0 ? n[0] + 1 : 0);
    t.decimals = static_cast<uint8_t>(n.empty() ? 0 : n[0]);
    t.flags = FIELD_FLAG_BINARY;
    return t;
  }
  if (b == "DATETIME" || b == "TIMESTAMP") {
    t.type = b == "DATETIME" ? TYPE_DATETIME : TYPE_TIMESTAMP;
    // DATETIME(6) gives 19 + 7 = 26; without a fraction the length stays 19.
    t.length = 19 + (!n.empty() && n[0] > 0 ? n[0] + 1 : 0);
    t.decimals = static_cast<uint8_t>(n.empty() ? 0 : n[0]);
    t.flags = static_cast<uint16_t>(
        FIELD_FLAG_BINARY |
        (b == "TIMESTAMP" ? FIELD_FLAG_UNSIGNED | FIELD_FLAG_ZEROFILL | FIELD_FLAG_TIMESTAMP : 0));
    return t;
  }
  if (b == "YEAR") {
    t.type = TYPE_YEAR;
    t.length = 4;
    t.is_unsigned = true;
    t.zerofill = true;
    t.flags = FIELD_FLAG_UNSIGNED | FIELD_FLAG_ZEROFILL;
    return t;
  }
  if (b == "CHAR" || b == "NCHAR" || b == "VARCHAR" || b == "NVARCHAR" || b == "VARCHAR2") {
    t.type = (b == "CHAR" || b == "NCHAR") ? TYPE_FIXSTRING : TYPE_VARSTRING;
    t.length = n.empty() ? (t.type == TYPE_FIXSTRING ? 1 : 255) : n[0];
    t.textual = true;
    return t;
  }
  if (b == "BINARY" || b == "VARBINARY") {
    t.type = b == "BINARY" ? TYPE_FIXSTRING : TYPE_VARSTRING;
    t.length = n.empty() ? (t.type == TYPE_FIXSTRING ? 1 : 255) : n[0];
    t.flags = FIELD_FLAG_BINARY;
    return t;
  }
  if (b == "TINYTEXT" || b == "TEXT" || b == "MEDIUMTEXT" || b == "LONGTEXT" || b == "CLOB") {
    t.type = TYPE_BLOB;
    t.length = b == "TINYTEXT"     ? 255
               : b == "TEXT"       ? 65535
               : b == "MEDIUMTEXT" ? 16777215
                                   : 4294967295u;
    // Only plain TEXT takes a declared length; the other sizes keep their fixed maximum.
    if (b == "TEXT" && !n.empty()) t.length = n[0];
    t.flags = FIELD_FLAG_BLOB;
    t.textual = true;
    return t;
  }
  if (b == "TINYBLOB" || b == "BLOB" || b == "MEDIUMBLOB" || b == "LONGBLOB") {
    t.type = TYPE_BLOB;
    t.length = b == "TINYBLOB"     ? 255
               : b == "BLOB"       ? 65535
               : b == "MEDIUMBLOB" ? 16777215
                                   : 4294967295u;
    t.flags = FIELD_FLAG_BLOB | FIELD_FLAG_BINARY;
    return t;
  }
  if (b == "BIT") {
    t.type = TYPE_BIT;
    // The clamp keeps the width within the 64 bits of the stored integer, so text_value shifts by
    // at most 56.
    t.bit_width = n.empty() ? 1 : std::clamp<uint32_t>(n[0], 1, 64);
    t.length = t.bit_width;
    t.is_unsigned = true;
    t.flags = FIELD_FLAG_UNSIGNED;
    return t;
  }
  if (b == "ENUM" || b == "SET") {
    auto values = quoted_values(p.args);
    t.type = TYPE_FIXSTRING;
    t.textual = true;
    // ENUM is as long as its longest value, SET as long as all its values joined by commas: for
    // ('a','bc') that is 2 for ENUM and 1 + 2 + 1 = 4 for SET.
    uint32_t len = 0;
    if (b == "ENUM") {
      for (auto& v : values) len = std::max<uint32_t>(len, static_cast<uint32_t>(v.size()));
      t.flags = FIELD_FLAG_ENUM;
    } else {
      for (auto& v : values) len += static_cast<uint32_t>(v.size());
      if (!values.empty()) len += static_cast<uint32_t>(values.size() - 1);
      t.flags = FIELD_FLAG_SET;
    }
    t.length = len;
    return t;
  }
  // SQLite's affinity rules for anything else.
  std::string u = upper(declared);
  // The order of these tests decides, since a name can match several, and the whole declaration is
  // searched. POINT contains INT and so becomes a BIGINT, while LONG VARCHAR gets here through its
  // CHAR and becomes text of length 255.
  if (u.find("INT") != std::string::npos) return integer_type(TYPE_BIGINT, 20, 20, p);
  if (u.find("CHAR") != std::string::npos || u.find("CLOB") != std::string::npos ||
      u.find("TEXT") != std::string::npos) {
    t.type = TYPE_VARSTRING;
    t.length = n.empty() ? 255 : n[0];
    t.textual = true;
    return t;
  }
  // A column declared without a type ends up here and is treated as binary data.
  if (u.find("BLOB") != std::string::npos || u.empty()) {
    t.type = TYPE_BLOB;
    t.length = 65535;
    t.flags = FIELD_FLAG_BLOB | FIELD_FLAG_BINARY;
    return t;
  }
  if (u.find("REAL") != std::string::npos || u.find("FLOA") != std::string::npos ||
      u.find("DOUB") != std::string::npos) {
    t.type = TYPE_DOUBLE;
    t.length = 22;
    t.decimals = 31;
    return t;
  }
  // SQLite would give such a name numeric affinity; here the column is reported as text.
  t.type = TYPE_VARSTRING;
  t.length = 255;
  t.textual = true;
  return t;
}

TypeInfo type_from_values(int storage_class, uint32_t longest) {
  TypeInfo t;
  switch (storage_class) {
    case 1:
      t.type = TYPE_BIGINT;
      // At least 1, so a column without a measured value does not get length 0.
      t.length = std::max<uint32_t>(longest, 1);
      break;
    case 2:
      t.type = TYPE_DOUBLE;
      t.length = 23;
      t.decimals = 31;
      break;
    case 3:
      t.type = TYPE_VARSTRING;
      t.length = longest;
      t.textual = true;
      break;
    case 4:
      t.type = TYPE_BLOB;
      t.length = std::max<uint32_t>(longest, 65535);
      t.flags = FIELD_FLAG_BLOB | FIELD_FLAG_BINARY;
      break;
    // Class 5 and unknown classes both give the null type.
    default:
      t.type = TYPE_NULL;
      t.length = 0;
      break;
  }
  return t;
}

uint32_t column_length(const TypeInfo& t, uint32_t max_char_bytes) {
  if (!t.textual) return t.length;
  // Multiplied in 64 bits because LONGTEXT's 4294967295 characters times 4 would wrap in 32; the
  // result is capped at the largest 32-bit value.
  uint64_t l = static_cast<uint64_t>(t.length) * max_char_bytes;
  return l > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(l);
}

std::string format_double(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // Without a precision, to_chars writes the shortest digits that read back as the same value. It
  // adds no terminating zero, so the string is built from the end pointer.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string format_float(float v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // The overload for float matters: 0.1f prints as "0.1", but widened to double first it would
  // print as "0.10000000149011612".
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

namespace {

bool is_integer_type(uint8_t type) {
  return type == TYPE_TINYINT || type == TYPE_SMALLINT || type == TYPE_INT ||
         type == TYPE_MEDIUMINT || type == TYPE_BIGINT || type == TYPE_YEAR;
}

std::string pad_zeros(std::string s, uint32_t width) {
  if (s.size() >= width) return s;
  return std::string(width - s.size(), '0') + s;
}

}  // namespace

// Branches on the column type first and the storage class second, because SQLite can keep a value
// of another class than the column declares. Text found in a numeric column is returned unchanged,
// and null gives no value at all.
std::optional<std::string> text_value(const TypeInfo& t, const StoredValue& v) {
  if (v.storage_class == 5) return std::nullopt;
  if (t.type == TYPE_BIT && v.storage_class == 1) {
    // Rounds the bits up to whole bytes and fills them with the lowest byte last: BIT(10) takes
    // (10 + 7) / 8 = 2 bytes, so 5 is sent as 0x00 0x05.
    uint32_t nbytes = (t.bit_width + 7) / 8;
    std::string out(nbytes, '\0');
    auto u = static_cast<uint64_t>(v.integer);
    for (uint32_t i = 0; i < nbytes; ++i)
      out[nbytes - 1 - i] = static_cast<char>((u >> (8 * i)) & 0xFF);
    return out;
  }
  if (is_integer_type(t.type)) {
    std::string s;
    if (v.storage_class == 1) {
      // SQLite integers are signed 64-bit, so an unsigned value of 2^63 or more is held as
      // negative; the cast restores it, turning -1 into 18446744073709551615.
      s = t.is_unsigned && v.integer < 0 ? std::to_string(static_cast<uint64_t>(v.integer))
                                         : std::to_string(v.integer);
    } else if (v.storage_class == 2) {
      // Rounds halves away from zero, so 2.5 gives 3.
      s = std::to_string(static_cast<int64_t>(std::llround(v.real)));
    } else {
      return v.bytes;
    }
    // Uses the display width as the minimum: 42 in INT(5) ZEROFILL gives 00042, and longer numbers
    // are not cut.
    if (t.zerofill) s = pad_zeros(s, t.length);
    return s;
  }
  if (t.type == TYPE_FLOAT || t.type == TYPE_DOUBLE) {
    if (v.storage_class == 3 || v.storage_class == 4) return v.bytes;
    double d = v.storage_class == 1 ? static_cast<double>(v.integer) : v.real;
    if (t.decimals < 31) {
      // Holds the longest case: a sign, 309 digits, the point and at most 30 decimals make 341
      // characters.
      char buf[400];
      std::snprintf(buf, sizeof buf, "%.*f", t.decimals, d);
      return std::string(buf);
    }
    return t.type == TYPE_FLOAT ? format_float(static_cast<float>(d)) : format_double(d);
  }
  if (t.type == TYPE_NUMERIC || t.type == TYPE_DECIMAL) {
    if (v.storage_class == 3 || v.storage_class == 4) return v.bytes;
    char buf[400];
    if (v.storage_class == 1) {
      std::string s = std::to_string(v.integer);
      // The zeros are appended as text, so the integer does not pass through a double and keeps
      // its digits: 7 in DECIMAL(10,2) gives 7.00.
      if (t.decimals > 0) s += "." + std::string(t.decimals, '0');
      return s;
    }
    std::snprintf(buf, sizeof buf, "%.*f", t.decimals, v.real);
    return std::string(buf);
  }
  // Text, blob and date columns print by storage class alone, so a date stored as text goes out
  // just as it was stored.
  if (v.storage_class == 1) return std::to_string(v.integer);
  if (v.storage_class == 2) return format_double(v.real);
  return v.bytes;
}

}  // namespace testd
