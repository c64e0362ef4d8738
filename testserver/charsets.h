// The collations the server knows, by number, with their character sets.
#pragma once

#include <cstdint>
#include <string_view>

namespace testd {

struct Collation {
  uint16_t number;
  const char* name;
  const char* charset;
  uint8_t max_bytes;  // longest character in bytes
  bool primary;       // the character set's default collation
};

const Collation* collation_by_number(uint32_t number);
const Collation* collation_by_name(std::string_view name);
// The default collation of a character set name (any case), or null.
const Collation* primary_collation(std::string_view charset);

}  // namespace testd
