// The handshake packets: greeting parsing and the fixed and variable parts of the
// authentication packet.
#include "client/handshake.h"

#include <cstring>

#include "client/client.h"

namespace quarn {

namespace {

// Copies a challenge part as text: it stops early at a NUL byte.
void copy_challenge(char *to, const unsigned char *from, size_t length) {
  size_t i = 0;
  for (; i < length && from[i] != 0; ++i) to[i] = static_cast<char>(from[i]);
  to[i] = '\0';
}

}  // namespace

// Offsets are counted from v, the index of the NUL after the version. For "5.0.1" v is 6, so 19
// bytes are the minimum, 38 bring language and status, and 51 bring the second challenge part. On
// an error return out may be partly filled.
uint32_t parse_greeting(const unsigned char *packet, size_t length, Greeting *out) {
  if (length < 1) return CERR_MALFORMED_PACKET;
  out->protocol_version = packet[0];
  if (out->protocol_version != 10) return CERR_VERSION_MISMATCH;
  const void *nul = memchr(packet + 1, 0, length - 1);
  if (nul == nullptr) return CERR_MALFORMED_PACKET;
  const size_t v = static_cast<size_t>(static_cast<const unsigned char *>(nul) - packet);
  out->server_version = reinterpret_cast<const char *>(packet + 1);
  out->server_version_length = v - 1;
  // Connection id and the first 8 challenge bytes are the least a greeting must carry.
  if (length < v + 13) return CERR_MALFORMED_PACKET;
  out->thread_id = read_le32(packet + v + 1);
  copy_challenge(out->scramble, packet + v + 5, 8);
  out->capabilities = 0;
  // Both capability bytes need v + 16 bytes. With exactly one present it becomes the low byte, and
  // with none the value stays 0.
  if (length >= v + 16)
    out->capabilities = read_le16(packet + v + 14);
  else if (length == v + 15)
    out->capabilities = packet[v + 14];
  out->has_language_and_status = length >= v + 32;
  if (out->has_language_and_status) {
    out->language = packet[v + 16];
    out->status = read_le16(packet + v + 17);
  }
  // Appended at the current end of the text, so the parts join without a gap: at most 8 + 12
  // characters and a NUL, the 21 bytes of scramble. Without this part the secure-connection bit is
  // cleared.
  if (length >= v + 45)
    copy_challenge(out->scramble + strlen(out->scramble), packet + v + 32, 12);
  else
    out->capabilities &= ~CAP_SECURE_CONNECTION;
  return 0;
}

size_t build_auth_fixed_part(unsigned char *to, uint32_t flags, uint32_t max_packet_size,
                             uint32_t charset_number) {
  if ((flags & CAP_PROTOCOL_41) != 0) {
    write_le32(to, flags);
    write_le32(to + 4, max_packet_size);
    to[8] = static_cast<unsigned char>(charset_number);
    memset(to + 9, 0, 23);
    return 32;
  }
  write_le16(to, flags);
  write_le24(to + 2, max_packet_size);
  return 5;
}

// Returns the position after the last byte written, ready for the next append. At most 21 bytes
// are used.
unsigned char *append_password_part(unsigned char *to, const char *scramble, const char *password,
                                    bool secure_connection) {
  if (password == nullptr || *password == '\0') {
    *to++ = 0;
    return to;
  }
  if (secure_connection) {
    *to++ = 20;
    scramble_sha1(reinterpret_cast<char *>(to), scramble, password);
    return to + 20;
  }
  char answer[9];
  scramble_old(answer, scramble, password);
  memcpy(to, answer, 9);
  return to + 9;
}

// Null text is sent as an empty name. The target needs limit + 1 bytes, because the NUL comes on
// top of the limit.
unsigned char *append_name(unsigned char *to, const char *text, size_t limit) {
  size_t n = text != nullptr ? strnlen(text, limit) : 0;
  if (n != 0) memcpy(to, text, n);
  to[n] = 0;
  return to + n + 1;
}

}  // namespace quarn
