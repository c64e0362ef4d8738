// Prepared statements over the binary protocol: the server's record of one statement, and the
// binary forms of parameter and row values.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "control_statements.h"
#include "replies.h"
#include "type_mapping.h"

namespace testd {

struct PreparedStatement {
  uint32_t id = 0;
  std::string sql;
  sqlite3_stmt* stmt = nullptr;
  std::optional<StreamRequest> stream;  // a prepared QUARN_TESTD STREAM
  bool routed = false;                  // a statement the server answers itself (SHOW, SET, ...)
  uint16_t param_count = 0;
  uint16_t column_count = 0;
  std::vector<uint16_t> param_types;  // as last sent by the client (bit 15: unsigned)
  std::map<uint16_t, std::string> long_data;
  // An open read-only cursor: the encoded rows not yet fetched.
  bool cursor_open = false;
  std::vector<std::string> cursor_rows;
  size_t cursor_next = 0;

  PreparedStatement() = default;
  PreparedStatement(const PreparedStatement&) = delete;
  PreparedStatement& operator=(const PreparedStatement&) = delete;
  ~PreparedStatement() {
    if (stmt) sqlite3_finalize(stmt);
  }
};

// A parameter value decoded from an execute packet.
struct ParamValue {
  enum Kind { null, integer, real, text } kind = null;
  int64_t i = 0;
  double d = 0;
  std::string s;
};

// Decodes one parameter of wire type `type` at the reader's position; false when the packet is
// short.
class PayloadReader;
bool decode_param(PayloadReader& r, uint16_t type, ParamValue& out);

// One binary row: header byte, NULL bitmap (offset 2), values in their column's wire form.
std::string binary_row(const std::vector<TypeInfo>& types, const std::vector<StoredValue>& values);

// The binary date, datetime and time forms from their usual texts.
std::string binary_datetime_from_text(std::string_view text, bool date_only);
std::string binary_time_from_text(std::string_view text);

}  // namespace testd
