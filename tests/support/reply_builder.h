// Pre-built server replies for fuzz targets and benchmarks: packet framing, the little-endian
// and length-prefixed pieces of a reply, a greeting with the authentication OK after it, column
// definitions, and a transport that replays a prepared stream as a socket would deliver it.
//
//   std::string stream = quarn::test::handshake_stream("5.1.54-bench", caps) + reply;
//   VIO *vio = quarn::test::replay_vio_new(stream.data(), stream.size());  // stream outlives it
//
// Header only: fuzz targets and benchmarks link the library alone, not tests/support.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "quarn.h"

namespace quarn::test {

// One packet: the payload length in 3 little-endian bytes, the sequence number, the payload.
inline void add_packet(std::string &out, uint8_t sequence, const std::string &payload) {
  out += char(payload.size() & 0xFF);
  out += char((payload.size() >> 8) & 0xFF);
  out += char((payload.size() >> 16) & 0xFF);
  out += char(sequence);
  out += payload;
}

inline std::string le16(uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
inline std::string le32(uint32_t v) { return le16(v) + le16(v >> 16); }
inline std::string le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
// A text with its one-byte length in front (texts shorter than 251 bytes).
inline std::string lenenc_text(const std::string &s) { return char(s.size()) + s; }

// A protocol-10 greeting of server `version`: thread 1, challenge "ABCDEFGH" + "IJKLMNOPQRST",
// the low 16 bits of `capabilities`, character set 8, status 2.
inline std::string server_greeting(const char *version, uint32_t capabilities) {
  std::string greeting(1, '\x0a');
  greeting += version;
  greeting += '\0';
  greeting += std::string(
      "\x01\x00\x00\x00"
      "ABCDEFGH\0",
      13);
  greeting += char(capabilities & 0xFF);
  greeting += char((capabilities >> 8) & 0xFF);
  greeting += std::string("\x08\x02\x00", 3) + std::string(13, '\0') + "IJKLMNOPQRST" + '\0';
  return greeting;
}

// The greeting (sequence 0) and the OK that accepts the client's login (sequence 2).
inline std::string handshake_stream(const char *version, uint32_t capabilities) {
  std::string out;
  add_packet(out, 0, server_greeting(version, capabilities));
  add_packet(out, 2, std::string("\0\0\0\x02\0\0\0", 7));
  return out;
}

// A column definition of table db.t with character set 8 and no flags.
inline std::string column_definition(const char *name, uint32_t type, uint32_t length,
                                     uint32_t decimals) {
  std::string fixed =
      le16(8) + le32(length) + char(type) + le16(0) + char(decimals) + std::string(2, '\0');
  return lenenc_text("def") + lenenc_text("db") + lenenc_text("t") + lenenc_text("t") +
         lenenc_text(name) + lenenc_text(name) + lenenc_text(fixed);
}

// ---------------------------------------------------------------- replaying transport

struct ReplayVio {
  VIO vio;
  const char *data;
  size_t size;
  size_t at;
};

inline size_t replay_take(ReplayVio *r, unsigned char *to, size_t size) {
  size_t n = std::min(size, r->size - r->at);
  memcpy(to, r->data + r->at, n);
  r->at += n;
  return n;
}

// Reads as a socket transport with its read-ahead buffer does, the stream standing in for recv:
// small reads are served from the buffer, which is refilled 16 KiB at a time.
inline size_t replay_read(VIO *vio, unsigned char *buffer, size_t size) {
  auto *r = reinterpret_cast<ReplayVio *>(vio);
  if (vio->read_held) {  // the packet layer's NUL after a packet it read in place
    *vio->read_pos = vio->read_held_byte;
    vio->read_held = 0;
  }
  if (vio->read_pos < vio->read_end) {
    size_t n = std::min(size, size_t(vio->read_end - vio->read_pos));
    memcpy(buffer, vio->read_pos, n);
    vio->read_pos += n;
    return n;
  }
  if (size >= VIO_READ_BUFFER_BYPASS) return replay_take(r, buffer, size);
  size_t got = replay_take(r, vio->read_buffer, VIO_READ_BUFFER_SIZE);
  size_t handed = std::min(got, size);
  vio->read_pos = vio->read_buffer + handed;
  vio->read_end = vio->read_buffer + got;
  memcpy(buffer, vio->read_buffer, handed);
  return handed;
}
inline size_t replay_write(VIO *, const unsigned char *, size_t size) { return size; }
inline void replay_free(VIO *vio) {
  xo_no_flags_free(vio->read_buffer);
  xo_no_flags_free(vio);
}
inline int replay_int(VIO *) { return 0; }
inline int replay_blocking(VIO *, xo_bool, xo_bool *old_mode) {
  if (old_mode) *old_mode = 1;
  return 0;
}
inline xo_bool replay_true(VIO *) { return 1; }
inline xo_bool replay_false(VIO *) { return 0; }
inline int replay_keepalive(VIO *, xo_bool) { return 0; }
inline xo_bool replay_address(VIO *, char *text, uint16_t *port) {
  strcpy(text, "127.0.0.1");
  *port = 0;
  return 0;
}
inline void replay_ip(VIO *, uint32_t *address) { *address = 0; }
inline void replay_timeout(VIO *, unsigned int, uint32_t) {}

// A TCP/IP-kind transport with an invalid socket whose reads hand out data[0..size) and then
// end, through a read-ahead buffer as a socket's; writes are accepted and dropped. The bytes
// must outlive it.
inline VIO *replay_vio_new(const char *data, size_t size) {
  auto *r = static_cast<ReplayVio *>(xo_malloc(sizeof(ReplayVio), XO_ZERO_FILL));
  if (r == nullptr) return nullptr;
  r->vio.read_buffer =
      static_cast<unsigned char *>(xo_malloc(VIO_READ_BUFFER_SIZE + 1, XO_ZERO_FILL));
  if (r->vio.read_buffer == nullptr) {
    xo_no_flags_free(r);
    return nullptr;
  }
  r->vio.sock = XO_INVALID_SOCKET;
  r->vio.type = VIO_TYPE_TCPIP;
  r->vio.vio_free = replay_free;
  r->vio.vio_last_error = replay_int;
  r->vio.vio_read = replay_read;
  r->vio.vio_write = replay_write;
  r->vio.vio_set_blocking = replay_blocking;
  r->vio.vio_is_blocking = replay_true;
  r->vio.vio_set_keepalive = replay_keepalive;
  r->vio.vio_set_nodelay = replay_int;
  r->vio.vio_peer_address = replay_address;
  r->vio.vio_peer_ip = replay_ip;
  r->vio.vio_error_is_transient = replay_false;
  r->vio.vio_error_is_transient_or_timeout = replay_false;
  r->vio.vio_close = replay_int;
  r->vio.vio_set_timeout = replay_timeout;
  r->data = data;
  r->size = size;
  return &r->vio;
}

}  // namespace quarn::test
