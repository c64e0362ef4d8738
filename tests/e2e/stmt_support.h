// Shared helpers of the prepared-statement end-to-end tests: a connection to a private
// quarn-testd, statements closed at scope end, and binding records built in one line.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "quarn.h"
#include "tests/support/testd.h"

namespace stmt_e2e {

struct HandleCloser {
  void operator()(QUARN *h) const { quarn_close(h); }
};
using Handle = std::unique_ptr<QUARN, HandleCloser>;

struct StatementCloser {
  void operator()(QUARN_STMT *s) const { quarn_stmt_close(s); }
};
using Statement = std::unique_ptr<QUARN_STMT, StatementCloser>;

// A server, a connected handle and a database with the table `t` made by `schema`.
struct ServerTest : ::testing::Test {
  quarn_test::TestServer server;
  Handle h{quarn_init(nullptr)};

  void SetUp() override {
    ASSERT_TRUE(server.ok()) << server.error();
    ASSERT_NE(
        quarn_real_connect(h.get(), server.host(), "root", "", "test", server.port(), nullptr, 0),
        nullptr)
        << quarn_error(h.get());
  }
  void query(const std::string &sql) {
    ASSERT_EQ(quarn_real_query(h.get(), sql.data(), uint32_t(sql.size())), 0)
        << sql << ": " << quarn_error(h.get());
  }
  Statement prepare(const std::string &sql) {
    Statement s(quarn_stmt_init(h.get()));
    EXPECT_NE(s, nullptr);
    if (s != nullptr) {
      EXPECT_EQ(quarn_stmt_prepare(s.get(), sql.data(), uint32_t(sql.size())), 0)
          << sql << ": " << quarn_stmt_error(s.get());
    }
    return s;
  }
};

// A binding of a buffer of one type.
inline QUARN_BIND bind_of(int32_t type, void *buffer, uint32_t buffer_length = 0,
                          uint32_t *length = nullptr, xo_bool *is_null = nullptr,
                          xo_bool *error = nullptr, bool is_unsigned = false) {
  QUARN_BIND b;
  std::memset(&b, 0, sizeof(b));
  b.buffer_type = type;
  b.buffer = buffer;
  b.buffer_length = buffer_length;
  b.length = length;
  b.is_null = is_null;
  b.error = error;
  b.is_unsigned = is_unsigned ? 1 : 0;
  return b;
}

inline QUARN_TIME make_time(enum enum_quarn_time_kind kind, uint32_t year, uint32_t month,
                            uint32_t day, uint32_t hour = 0, uint32_t minute = 0,
                            uint32_t second = 0, bool negative = false) {
  QUARN_TIME t;
  std::memset(&t, 0, sizeof(t));
  t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute, t.second = second;
  t.negative = negative ? 1 : 0;
  t.kind = kind;
  return t;
}

}  // namespace stmt_e2e
