// Length-encoded integers: one byte below 251, else a marker byte and 2, 3 or 8 bytes.
#include "net/packet.h"

namespace {

// Reads and writes length-encoded integers, low byte first. encoded_size turns the first byte into
// the total size, which the readers use to advance the position and to tell read_le how many bytes
// follow the marker. net_field_length_ll checks no bounds; net_field_length_checked compares the
// size with the end first.
uint64_t read_le(const unsigned char *p, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// Total size of the encoding that starts with this byte.
size_t encoded_size(unsigned char first) {
  if (first < 251) return 1;
  switch (first) {
    case 251: return 1;
    case 252: return 3;
    case 253: return 4;
    // Reached by 254 and also by 255, which is therefore read as a 9-byte form.
    default: return 9;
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
  if (p[0] == 251) return NULL_LENGTH;
  return read_le(p + 1, static_cast<int>(size - 1));
}

unsigned char *net_store_length(unsigned char *destination, uint64_t value) {
  int width;
  // 251 already takes the 3-byte form (252, 251, 0), because a lone byte 251 means null.
  if (value < 251) {
    *destination = static_cast<unsigned char>(value);
    return destination + 1;
  }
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
  for (int i = 0; i < width; ++i) destination[1 + i] = static_cast<unsigned char>(value >> (8 * i));
  return destination + 1 + width;
}

}  // extern "C"

namespace quarn {

size_t net_field_length_size(const unsigned char *bytes, size_t length) {
  return length == 0 ? 0 : encoded_size(bytes[0]);
}

bool net_field_length_checked(const unsigned char **position, const unsigned char *end,
                              uint64_t *value, bool *is_null) {
  const unsigned char *p = *position;
  if (p >= end) return false;
  size_t size = encoded_size(p[0]);
  // Nothing is stored before this test, so a cut-off encoding, such as 253 with only two bytes
  // after it (size 4, 3 left), leaves all outputs untouched.
  if (static_cast<size_t>(end - p) < size) return false;
  *is_null = p[0] == 251;
  if (p[0] < 251)
    *value = p[0];
  else if (p[0] == 251)
    *value = NULL_LENGTH;
  else
    *value = read_le(p + 1, static_cast<int>(size - 1));
  *position = p + size;
  return true;
}

}  // namespace quarn
