// Statements only this test server knows, all starting with QUARN_TESTD (see README.md):
// faults on demand, pre-built replies, and the fast stream of rows for benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testd {

class Session;

bool control_statement(Session& s, std::string_view sql, const std::string& verb,
                       uint16_t extra_status);

// The text form of a stream request, also used by prepared statements for binary streams.
struct StreamRequest {
  uint64_t rows = 0;
  uint32_t cols = 1;
  uint32_t width = 8;
  std::string types;  // comma-separated column types; empty: `cols` text columns of `width` bytes
};
bool parse_stream_request(std::string_view sql, StreamRequest& request, std::string& error);
bool send_text_stream(Session& s, const StreamRequest& request, uint16_t extra_status);
// Sends one row payload `count` times, as fast as the socket takes it.
bool send_repeated_row(Session& s, const std::string& row, uint64_t count);

}  // namespace testd
