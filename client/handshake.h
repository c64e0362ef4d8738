// The handshake packets: parsing the server's greeting and building the authentication and
// change-user packets. Pure functions over bytes, so they are tested without a socket.
#pragma once

#include "quarn.h"

namespace quarn {

struct Greeting {
  uint32_t protocol_version = 0;
  const char *server_version = nullptr;  // points into the packet (NUL-terminated)
  size_t server_version_length = 0;
  uint32_t thread_id = 0;
  char scramble[21] = {};
  uint32_t capabilities = 0;
  uint32_t language = 0;
  uint32_t status = 0;
  bool has_language_and_status = false;
};

// Parses a greeting of length bytes (a NUL must follow them, as the packet layer guarantees).
// Returns 0, CERR_VERSION_MISMATCH (protocol_version holds the value) or CERR_MALFORMED_PACKET.
uint32_t parse_greeting(const unsigned char *packet, size_t length, Greeting *out);

// Longest user and database names sent.
inline constexpr size_t kMaxUserName = 48;
inline constexpr size_t kMaxDatabaseName = 192;
// Room for the fixed part, the names and the password part.
inline constexpr size_t kAuthPacketRoom = 32 + kMaxUserName + 1 + 21 + kMaxDatabaseName + 1 + 2;

// The fixed part of the authentication packet; returns its length (32 or 5).
size_t build_auth_fixed_part(unsigned char *to, uint32_t flags, uint32_t max_packet_size,
                             uint32_t charset_number);
// Appends the password part: 20 and the SHA-1 answer, the old answer and its NUL, or one 0 byte.
unsigned char *append_password_part(unsigned char *to, const char *scramble, const char *password,
                                    bool secure_connection);
// Appends text cut to limit characters, then a NUL.
unsigned char *append_name(unsigned char *to, const char *text, size_t limit);

}  // namespace quarn
