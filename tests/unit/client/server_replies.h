// Byte builders for what a server sends, and a handle connected through an in-memory transport
// that plays them back, for protocol tests the test server cannot produce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quarn.h"

namespace quarn::test {

inline constexpr uint32_t kServer41 = CAP_LONG_PASSWORD | CAP_LONG_FLAG | CAP_CONNECT_WITH_DB |
                                      CAP_PROTOCOL_41 | CAP_TRANSACTIONS | CAP_SECURE_CONNECTION |
                                      CAP_MULTI_RESULTS | CAP_COMPRESS;

std::string lenenc(uint64_t value);
std::string lenenc_text(const std::string &text);
std::string le16(uint32_t v);
std::string le32(uint32_t v);

// A greeting payload with a 20-byte challenge "ABCDEFGHIJKLMNOPQRST".
std::string greeting(uint32_t capabilities = kServer41, const std::string &version = "5.1.54-test",
                     uint32_t thread_id = 42, uint32_t status = SERVER_STATUS_AUTOCOMMIT);
std::string ok_packet(uint64_t affected = 0, uint64_t insert_id = 0,
                      uint32_t status = SERVER_STATUS_AUTOCOMMIT, uint32_t warnings = 0,
                      const std::string &info = "");
std::string error_packet(uint32_t number, const std::string &sqlstate, const std::string &message);
std::string eof_packet(uint32_t warnings = 0, uint32_t status = SERVER_STATUS_AUTOCOMMIT);
// A 4.1 column definition.
std::string column_41(const std::string &name, uint32_t type, uint32_t length = 11,
                      uint32_t flags = 0, uint32_t decimals = 0, const std::string &table = "t");
// A text row; a null entry stands for SQL NULL.
std::string text_row(const std::vector<const char *> &values);

// Packets of one server reply, numbered from `first_sequence`.
std::string reply(const std::vector<std::string> &payloads, uint8_t first_sequence = 1);

// A handle connected through an in-memory transport fed with `after_greeting` (everything the
// server sends after the greeting: the authentication reply and later replies).
class MemoryConnection {
 public:
  MemoryConnection(const std::string &server_bytes, uint32_t client_flags = 0,
                   const char *db = nullptr, const char *password = "secret");
  ~MemoryConnection();
  QUARN *handle() { return handle_; }
  bool connected() const { return connected_; }
  // What the client sent so far (empty once the transport is gone).
  std::string written() const;

 private:
  QUARN *handle_;
  bool connected_;
};

// The bytes of a complete handshake: greeting, then an OK reply to the authentication.
std::string handshake(uint32_t capabilities = kServer41);

}  // namespace quarn::test
