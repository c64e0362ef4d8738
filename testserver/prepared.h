// Prepared statements over the binary protocol: prepare, execute, long data, cursors, fetch.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testd {

struct PreparedStatement {
  uint32_t id = 0;
  std::string sql;
  sqlite3_stmt* stmt = nullptr;
  uint16_t param_count = 0;
  std::vector<uint16_t> param_types;  // as last sent by the client (with the unsigned bit)
  std::map<uint16_t, std::string> long_data;
  ~PreparedStatement() {
    if (stmt) sqlite3_finalize(stmt);
  }
};

}  // namespace testd
