// What a server sends for prepared statements, as bytes, and a connection whose server end is an
// in-memory transport: replies are fed in before each call, and everything the client sent can
// be read back byte for byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn.h"

namespace stmt_test {

std::string le16(uint32_t v);
std::string le32(uint32_t v);
std::string le64(uint64_t v);
std::string lenenc(uint64_t value);
std::string lenenc_text(const std::string &text);

std::string ok_packet(uint64_t affected = 0, uint64_t insert_id = 0,
                      uint32_t status = SERVER_STATUS_AUTOCOMMIT);
std::string error_packet(uint32_t number, const std::string &sqlstate, const std::string &message);
std::string eof_packet(uint32_t status = SERVER_STATUS_AUTOCOMMIT, uint32_t warnings = 0);
std::string column_def(const std::string &name, uint32_t type, uint32_t length = 11,
                       uint32_t flags = 0, uint32_t decimals = 0);
// The first packet of a prepare reply (12 bytes).
std::string prepare_ok(uint32_t id, uint32_t columns, uint32_t params, uint32_t warnings = 0);

// Wire forms of single values.
std::string binary_date(uint32_t y, uint32_t m, uint32_t d);
std::string binary_datetime(uint32_t y, uint32_t m, uint32_t d, uint32_t hh, uint32_t mm,
                            uint32_t ss, uint32_t us = 0);
std::string binary_time(bool negative, uint32_t days, uint32_t hh, uint32_t mm, uint32_t ss,
                        uint32_t us = 0);
std::string binary_double(double d);
std::string binary_float(float f);

// A binary row payload: header 0, NULL bitmap, the non-NULL values (already in wire form).
std::string binary_row(const std::vector<std::optional<std::string>> &values);

// Packets numbered from `first_sequence`.
std::string packets(const std::vector<std::string> &payloads, uint8_t first_sequence = 1);

// The complete reply to a prepare: the first packet, parameter definitions, column definitions.
std::string prepare_reply(uint32_t id, const std::vector<std::string> &columns, uint32_t params);
// The reply to an execute announcing a result: the column count, definitions and EOF, then rows
// and the final EOF when `rows` is given.
std::string result_reply(const std::vector<std::string> &columns,
                         const std::vector<std::string> &rows, bool with_end = true,
                         uint32_t status = SERVER_STATUS_AUTOCOMMIT);

// A connected handle whose server end is in memory.
class WireConnection {
 public:
  WireConnection();
  ~WireConnection();
  QUARN *handle() { return handle_; }
  bool connected() const { return connected_; }
  // Bytes for the next reads of the client.
  void feed(const std::string &bytes);
  // What the client sent since the last call of take_sent (the handshake excluded).
  std::string take_sent();
  // quarn_close now (the destructor then has nothing left to do).
  void close();

 private:
  QUARN *handle_;
  bool connected_;
  size_t sent_before_ = 0;
};

// One command packet as the client frames it (sequence 0).
std::string command(uint8_t code, const std::string &argument);

}  // namespace stmt_test
