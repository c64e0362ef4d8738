// Rows of every width the row readers unroll for (and wider ones), with the first NULL, empty or
// long value at each column in turn: both result paths switch from their one-byte-prefix loop to
// the general one there, so every switch point of every width is covered. Also rows cut short at
// every byte, which both paths must refuse, and rows with bytes past their last column.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/client.h"
#include "server_replies.h"

namespace {

using namespace quarn::test;
using Value = std::optional<std::string>;

// Row `r` of a result of `columns` columns: short values up to the column `r % (columns + 1)`,
// there a value of a kind that needs the general path (NULL, empty, past 250 bytes, past 65535
// bytes, in turn), then values of mixed kinds.
std::vector<Value> row_of(int r, uint32_t columns) {
  std::vector<Value> row;
  const uint32_t switch_at = uint32_t(r) % (columns + 1);
  for (uint32_t c = 0; c < columns; ++c) {
    int kind = c < switch_at ? 0 : c == switch_at ? 1 + r % 4 : (r + int(c)) % 5;
    switch (kind) {
      case 0:
        row.push_back(std::to_string(r * 31 + int(c)));
        break;
      case 1:
        row.push_back(std::nullopt);
        break;
      case 2:
        row.push_back(std::string());
        break;
      case 3:
        row.push_back(std::string(251 + size_t(c), char('a' + c % 26)));
        break;
      default:
        row.push_back(std::string(65536 + size_t(r), char('A' + c % 26)));
        break;
    }
  }
  return row;
}

constexpr int kRowsPerWidth = 40;

std::string result_of(uint32_t columns, const std::vector<std::string> &rows) {
  std::vector<std::string> payloads = {lenenc(columns)};
  for (uint32_t c = 0; c < columns; ++c)
    payloads.push_back(column_41("c" + std::to_string(c), TYPE_VARSTRING));
  payloads.push_back(eof_packet());
  payloads.insert(payloads.end(), rows.begin(), rows.end());
  payloads.push_back(eof_packet());
  return reply(payloads, 1);
}

std::string packet_of(const std::vector<Value> &row) {
  std::string packet;
  for (const Value &v : row) packet += v ? lenenc_text(*v) : std::string("\xFB", 1);
  return packet;
}

void expect_row(QUARN_ROW got, const uint32_t *lengths, const std::vector<Value> &want,
                const std::string &where) {
  ASSERT_NE(got, nullptr) << where;
  for (size_t c = 0; c < want.size(); ++c) {
    if (!want[c]) {
      EXPECT_EQ(got[c], nullptr) << where << " column " << c;
      EXPECT_EQ(lengths[c], 0u) << where << " column " << c;
      continue;
    }
    ASSERT_NE(got[c], nullptr) << where << " column " << c;
    ASSERT_EQ(lengths[c], want[c]->size()) << where << " column " << c;
    EXPECT_EQ(std::string(got[c], lengths[c]), *want[c]) << where << " column " << c;
    EXPECT_EQ(got[c][lengths[c]], '\0') << where << " column " << c;
  }
}

class RowShapes : public ::testing::TestWithParam<uint32_t> {
 protected:
  void connect(const std::string &result) {
    c = std::make_unique<MemoryConnection>(handshake() + result);
    ASSERT_TRUE(c->connected()) << quarn_error(c->handle());
    ASSERT_EQ(quarn_query(c->handle(), "select"), 0) << quarn_error(c->handle());
  }
  std::unique_ptr<MemoryConnection> c;
};

TEST_P(RowShapes, BothPathsReadEveryValueKindAtEverySwitchPoint) {
  const uint32_t columns = GetParam();
  std::vector<std::vector<Value>> rows;
  std::vector<std::string> packets;
  for (int r = 0; r < kRowsPerWidth; ++r) {
    rows.push_back(row_of(r, columns));
    packets.push_back(packet_of(rows.back()));
  }
  for (bool stored : {true, false}) {
    ASSERT_NO_FATAL_FAILURE(connect(result_of(columns, packets)));
    QUARN *h = c->handle();
    QUARN_RES *res = stored ? quarn_store_result(h) : quarn_use_result(h);
    ASSERT_NE(res, nullptr) << quarn_error(h);
    std::vector<uint32_t> max_length(columns, 0);
    for (int r = 0; r < kRowsPerWidth; ++r) {
      const std::string where = (stored ? "stored row " : "unbuffered row ") + std::to_string(r);
      QUARN_ROW row = quarn_fetch_row(res);
      ASSERT_NO_FATAL_FAILURE(expect_row(row, quarn_fetch_lengths(res), rows[size_t(r)], where));
      for (uint32_t col = 0; col < columns; ++col) {
        const Value &v = rows[size_t(r)][col];
        if (v && v->size() > max_length[col]) max_length[col] = uint32_t(v->size());
      }
      if (stored) {  // the extra pointer ends the last non-null value
        const char *end = nullptr;
        for (uint32_t col = 0; col < columns; ++col)
          if (row[col] != nullptr) end = row[col] + quarn_fetch_lengths(res)[col] + 1;
        if (end != nullptr) {
          EXPECT_EQ(row[columns], end) << where;
        }
      }
    }
    EXPECT_EQ(quarn_fetch_row(res), nullptr);
    EXPECT_EQ(quarn_errno(h), 0u) << quarn_error(h);
    if (stored) {
      for (uint32_t col = 0; col < columns; ++col)
        EXPECT_EQ(quarn_fetch_field_direct(res, col)->max_length, max_length[col]) << col;
    }
    quarn_free_result(res);
  }
}

TEST_P(RowShapes, RowsCutShortAreRefusedAtEveryByte) {
  const uint32_t columns = GetParam();
  std::vector<Value> row;
  for (uint32_t col = 0; col < columns; ++col) row.push_back(std::to_string(col * 7));
  const std::string whole = packet_of(row);
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    for (bool stored : {true, false}) {
      ASSERT_NO_FATAL_FAILURE(connect(result_of(columns, {whole, whole.substr(0, cut)})));
      QUARN *h = c->handle();
      QUARN_RES *res = stored ? quarn_store_result(h) : quarn_use_result(h);
      const std::string where =
          std::string(stored ? "stored" : "unbuffered") + ", cut at " + std::to_string(cut);
      if (stored) {
        EXPECT_EQ(res, nullptr) << where;
        EXPECT_EQ(quarn_errno(h), unsigned(CERR_MALFORMED_PACKET)) << where;
      } else {
        ASSERT_NE(res, nullptr) << where;
        EXPECT_NE(quarn_fetch_row(res), nullptr) << where;
        EXPECT_EQ(quarn_fetch_row(res), nullptr) << where;
        EXPECT_EQ(quarn_errno(h), unsigned(CERR_UNKNOWN_ERROR)) << where;
      }
      quarn_free_result(res);
    }
  }
}

TEST_P(RowShapes, BytesPastTheLastColumnAreIgnored) {
  const uint32_t columns = GetParam();
  std::vector<Value> row;
  for (uint32_t col = 0; col < columns; ++col) row.push_back("v" + std::to_string(col));
  const std::string packet = packet_of(row) + lenenc_text("extra");
  for (bool stored : {true, false}) {
    ASSERT_NO_FATAL_FAILURE(connect(result_of(columns, {packet})));
    QUARN *h = c->handle();
    QUARN_RES *res = stored ? quarn_store_result(h) : quarn_use_result(h);
    ASSERT_NE(res, nullptr) << quarn_error(h);
    QUARN_ROW got = quarn_fetch_row(res);
    ASSERT_NO_FATAL_FAILURE(expect_row(got, quarn_fetch_lengths(res), row, "extra bytes"));
    if (stored) {
      EXPECT_EQ(got[columns], got[columns - 1] + strlen(got[columns - 1]) + 1);
    }
    quarn_free_result(res);
  }
}

// The unrolled widths (1 to 16), their edges, and wider rows read by the plain loops.
INSTANTIATE_TEST_SUITE_P(Widths, RowShapes,
                         ::testing::Values(1u, 2u, 3u, 7u, 8u, 9u, 15u, 16u, 17u, 40u));

}  // namespace
