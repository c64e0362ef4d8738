// Fetching one hand-built binary value through a prepared statement whose server end is in
// memory: prepare (one column), execute (one row), bind one buffer, fetch.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quarn.h"
#include "stmt_wire.h"

namespace stmt_test {

// A byte the library never writes, to see what it left alone.
inline constexpr unsigned char kSentinel = 0xA5;

struct Fetched {
  int rc = -1;
  xo_bool is_null = 2;
  xo_bool error = 2;
  uint32_t length = 0xDEADBEEF;
  std::string buffer;  // buffer_length bytes, then 8 sentinel bytes that must stay untouched
  uint32_t stmt_errno = 0;
};

inline Fetched fetch_one(const std::string &column, const std::optional<std::string> &value,
                         int32_t buffer_type, uint32_t buffer_length, bool is_unsigned = false) {
  Fetched f;
  WireConnection w;
  QUARN_STMT *s = quarn_stmt_init(w.handle());
  w.feed(prepare_reply(1, {column}, 0));
  if (quarn_stmt_prepare(s, "SELECT c", 8) != 0) {
    f.stmt_errno = quarn_stmt_errno(s);
    quarn_stmt_close(s);
    return f;
  }
  w.feed(result_reply({column}, {binary_row({value})}));
  if (quarn_stmt_execute(s) != 0) {
    f.stmt_errno = quarn_stmt_errno(s);
    quarn_stmt_close(s);
    return f;
  }
  std::vector<unsigned char> storage(buffer_length + 8, kSentinel);
  QUARN_BIND b{};
  b.buffer_type = buffer_type;
  b.buffer = storage.data();
  b.buffer_length = buffer_length;
  b.is_unsigned = is_unsigned ? 1 : 0;
  b.length = &f.length;
  b.is_null = &f.is_null;
  b.error = &f.error;
  if (quarn_stmt_bind_result(s, &b) == 0) f.rc = quarn_stmt_fetch(s);
  f.stmt_errno = quarn_stmt_errno(s);
  f.buffer.assign(reinterpret_cast<char *>(storage.data()), storage.size());
  quarn_stmt_close(s);
  return f;
}

template <typename T>
std::string bytes_of(T value) {
  return std::string(reinterpret_cast<const char *>(&value), sizeof(T));
}

}  // namespace stmt_test
