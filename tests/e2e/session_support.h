// Shared helpers of the session end-to-end tests: a handle connected to a private quarn-testd,
// and small readers of results.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quarn.h"
#include "tests/support/testd.h"

namespace session_e2e {

struct HandleCloser {
  void operator()(QUARN *h) const { quarn_close(h); }
};
using Handle = std::unique_ptr<QUARN, HandleCloser>;

inline Handle new_handle() { return Handle(quarn_init(nullptr)); }

// Connects h to the server; empty db means none.
inline bool connect(QUARN *h, const quarn_test::TestServer &server, const char *user = "root",
                    const char *password = "", const char *db = "test", uint32_t flags = 0) {
  return quarn_real_connect(h, server.host(), user, password, db, server.port(), nullptr, flags) !=
         nullptr;
}

// Runs a query and returns every row of its stored result as texts ("NULL" for SQL NULL).
inline std::vector<std::vector<std::string>> rows_of(QUARN *h, const std::string &query) {
  std::vector<std::vector<std::string>> out;
  if (quarn_real_query(h, query.data(), static_cast<uint32_t>(query.size())) != 0) {
    ADD_FAILURE() << query << ": " << quarn_error(h);
    return out;
  }
  QUARN_RES *r = quarn_store_result(h);
  if (r == nullptr) {
    if (quarn_field_count(h) != 0) ADD_FAILURE() << query << ": " << quarn_error(h);
    return out;
  }
  while (QUARN_ROW row = quarn_fetch_row(r)) {
    uint32_t *lengths = quarn_fetch_lengths(r);
    std::vector<std::string> values;
    for (uint32_t c = 0; c < quarn_num_fields(r); ++c)
      values.push_back(row[c] != nullptr ? std::string(row[c], lengths[c]) : "NULL");
    out.push_back(values);
  }
  quarn_free_result(r);
  return out;
}

inline std::string value_of(QUARN *h, const std::string &query) {
  auto rows = rows_of(h, query);
  return rows.empty() || rows[0].empty() ? std::string("<none>") : rows[0][0];
}

}  // namespace session_e2e
