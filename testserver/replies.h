// Payloads of the server's replies: OK, error, end-of-data, column definitions and text rows,
// in the layout the client expects from what the server announced.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server_errors.h"

namespace testd {

// What the client knows of the server (its announced capabilities) decides the layouts.
struct ReplyFormat {
  bool protocol_41 = true;
  bool transactions = true;
  bool long_flag = true;
};

struct OkInfo {
  uint64_t affected_rows = 0;
  uint64_t insert_id = 0;
  uint16_t status = 0;
  uint16_t warnings = 0;
  std::string info;
};

struct ColumnDef {
  std::string db;
  std::string table;
  std::string org_table;
  std::string name;
  std::string org_name;
  uint16_t charset = 63;
  uint32_t length = 0;
  uint8_t type = 253;
  uint16_t flags = 0;
  uint8_t decimals = 0;
  std::optional<std::string> default_value;  // sent only in field listings
};

std::string ok_payload(const ReplyFormat& f, const OkInfo& ok);
std::string error_payload(const ReplyFormat& f, const ServerError& e);
std::string eof_payload(const ReplyFormat& f, uint16_t warnings, uint16_t status);
std::string column_def_payload(const ReplyFormat& f, const ColumnDef& c, bool with_default);

// One text row: each value length-encoded, std::nullopt as the null marker.
std::string text_row_payload(const std::vector<std::optional<std::string>>& values);

}  // namespace testd
