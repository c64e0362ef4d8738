// Length-encoded integers: one byte below 251, else a marker byte and 2, 3 or 8 bytes.
#include "net/little_endian.h"
#include "net/packet.h"

namespace {

// Total size of the encoding that starts with this byte.
size_t encoded_size(unsigned char first) {
  if (first < 251) return 1;
  switch (first) {
    case 251:
      return 1;
    case 252:
      return 3;
    case 253:
      return 4;
    // 254 and 255 both land here: the marker plus 8 value bytes.
    default:
      return 9;
  }
}

}  // namespace

extern "C" {

uint32_t net_field_length(unsigned char **position) {
  uint64_t value = net_field_length_ll(position);
  return static_cast<uint32_t>(value);  // the 9-byte form keeps its low 32 bits
}

uint64_t net_field_length_ll(unsigned char **position) {
  unsigned char *p = *position;
  size_t size = encoded_size(p[0]);
  *position = p + size;
  if (p[0] < 251) return p[0];
  // Without this case the null marker, whose size is 1, would read zero bytes below and come back
  // as the number 0.
  if (p[0] == 251) return NULL_LENGTH;
  // The bytes 252, 44, 1 have size 3, so two are read: 44 + 1 * 256 = 300.
  return quarn::read_le(p + 1, size - 1);
}

unsigned char *net_store_length(unsigned char *destination, uint64_t value) {
  int width;
  if (value < 251) {
    *destination = static_cast<unsigned char>(value);
    return destination + 1;
  }
  // 251 to 255 would fit in one byte but clash with the markers, so 251 is stored as 252, 251, 0.
  if (value < 65536) {
    *destination = 252;
    width = 2;
  } else if (value < 16777216) {
    *destination = 253;
    width = 3;
  } else {
    *destination = 254;
    width = 8;
  }
  quarn::write_le(destination + 1, value, size_t(width));
  return destination + 1 + width;
}

}  // extern "C"

namespace quarn {

size_t net_field_length_size(const unsigned char *bytes, size_t length) {
  // Looks at the first byte only, so the result can exceed length.
  return length == 0 ? 0 : encoded_size(bytes[0]);
}

bool net_field_length_checked(const unsigned char **position, const unsigned char *end,
                              uint64_t *value, bool *is_null) {
  const unsigned char *p = *position;
  if (p >= end) return false;
  size_t size = encoded_size(p[0]);
  // Comparing sizes avoids forming a pointer past end; no output has been written yet, so failure
  // leaves all three untouched.
  if (static_cast<size_t>(end - p) < size) return false;
  *is_null = p[0] == 251;
  if (p[0] < 251)
    *value = p[0];
  else if (p[0] == 251)
    *value = NULL_LENGTH;
  else
    *value = quarn::read_le(p + 1, size - 1);
  *position = p + size;
  return true;
}

}  // namespace quarn
