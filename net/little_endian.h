// Numbers on the wire are little-endian: the readers and writers of the protocol's fixed-width
// fields (packet headers, replies, binary row values, the shared-memory block length). The
// caller has checked that the bytes are there.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace quarn {

// The width bytes at p (1 to 8) as a number.
inline uint64_t read_le(const unsigned char *p, size_t width) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint64_t(p[i]) << (8 * i);
  return value;
}

inline uint16_t read_le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t read_le24(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}
inline uint32_t read_le32(const unsigned char *p) { return read_le24(p) | uint32_t(p[3]) << 24; }
inline uint64_t read_le64(const unsigned char *p) {
  return uint64_t(read_le32(p)) | uint64_t(read_le32(p + 4)) << 32;
}

// The low width bytes of value (1 to 8) at p.
inline void write_le(unsigned char *p, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) p[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void write_le16(unsigned char *p, uint16_t v) { write_le(p, v, 2); }
inline void write_le24(unsigned char *p, uint32_t v) { write_le(p, v, 3); }
inline void write_le32(unsigned char *p, uint32_t v) { write_le(p, v, 4); }
inline void write_le64(unsigned char *p, uint64_t v) { write_le(p, v, 8); }

}  // namespace quarn
