// Column metadata from a declared SQL type ("INT UNSIGNED", "VARCHAR(32)", "ENUM('a','b')"...),
// and the text form of a stored value in a column of that type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testd {

struct TypeInfo {
  uint8_t type = 253;
  uint32_t length = 0;  // in characters for text types, bytes otherwise (see column_length)
  uint16_t flags = 0;
  uint8_t decimals = 0;
  bool textual = false;  // carries the connection's character set (else binary, 63)
  bool is_unsigned = false;
  bool zerofill = false;
  uint32_t bit_width = 0;  // BIT(M)
};

// Maps a declared type; an empty or unknown text falls back on SQLite's affinity rules.
TypeInfo map_declared_type(std::string_view declared);

// The type of a computed column, from the SQLite storage class of its values
// (1 integer, 2 float, 3 text, 4 blob, 5 null) and the longest value seen.
TypeInfo type_from_values(int storage_class, uint32_t longest);

// The column length sent to the client: characters times the character set's widest character.
uint32_t column_length(const TypeInfo& t, uint32_t max_char_bytes);

// A value as the text protocol sends it, given its SQLite storage class and its raw forms.
struct StoredValue {
  int storage_class = 5;  // 5: null
  int64_t integer = 0;
  double real = 0;
  std::string bytes;  // text or blob bytes
};
std::optional<std::string> text_value(const TypeInfo& t, const StoredValue& v);

// Shortest text that reads back as the same double (or float).
std::string format_double(double v);
std::string format_float(float v);

}  // namespace testd
