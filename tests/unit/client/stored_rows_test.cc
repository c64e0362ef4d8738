// Many rows of mixed sizes through both result paths: stored rows are packed into shared chunks
// of the result's arena, so values of every prefix form, NULLs and rows larger than a chunk must
// come back intact, each NUL-terminated, with the lengths and the end pointer of the layout.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/client.h"
#include "runtime/memory.h"
#include "server_replies.h"

namespace {

using namespace quarn::test;

// Row r of the result: a short value, a value of varying size (now and then past 250 and 65535
// bytes, once past the largest chunk), and a column that is NULL on every third row.
struct Row {
  std::string a, b, c;
  bool c_null;
};

Row row_of(int r) {
  Row row;
  row.a = std::to_string(r);
  size_t b_size = size_t(r % 7) * 3;
  if (r % 97 == 0) b_size = 300;
  if (r % 1000 == 500) b_size = 70000;
  if (r == 2500) b_size = (size_t(1) << 20) + 4096;
  row.b.assign(b_size, char('a' + r % 26));
  row.c_null = r % 3 == 0;
  row.c = row.c_null ? "" : "c" + std::to_string(r * 7);
  return row;
}

constexpr int kRows = 6000;

std::string mixed_result() {
  std::vector<std::string> payloads = {lenenc(3), column_41("a", TYPE_INT),
                                       column_41("b", TYPE_BLOB), column_41("c", TYPE_VARSTRING),
                                       eof_packet()};
  for (int r = 0; r < kRows; ++r) {
    Row row = row_of(r);
    payloads.push_back(
        text_row({row.a.c_str(), row.b.c_str(), row.c_null ? nullptr : row.c.c_str()}));
  }
  payloads.push_back(eof_packet(4));
  return reply(payloads, 1);
}

void expect_row(QUARN_ROW got, const uint32_t *lengths, int r) {
  Row want = row_of(r);
  ASSERT_NE(got, nullptr) << r;
  EXPECT_EQ(std::string(got[0], lengths[0]), want.a) << r;
  EXPECT_EQ(got[0][lengths[0]], '\0') << r;
  ASSERT_EQ(lengths[1], want.b.size()) << r;
  EXPECT_EQ(std::string(got[1], lengths[1]), want.b) << r;
  EXPECT_EQ(got[1][lengths[1]], '\0') << r;
  if (want.c_null) {
    EXPECT_EQ(got[2], nullptr) << r;
    EXPECT_EQ(lengths[2], 0u) << r;
  } else {
    EXPECT_STREQ(got[2], want.c.c_str()) << r;
  }
}

struct MixedRows : ::testing::Test {
  std::unique_ptr<MemoryConnection> c;
  QUARN *h = nullptr;
  void SetUp() override {
    c = std::make_unique<MemoryConnection>(handshake() + mixed_result());
    ASSERT_TRUE(c->connected()) << quarn_error(c->handle());
    h = c->handle();
    ASSERT_EQ(quarn_query(h, "select a, b, c from t"), 0) << quarn_error(h);
  }
};

TEST_F(MixedRows, StoredRowsKeepTheirValuesAcrossChunks) {
  QUARN_RES *r = quarn_store_result(h);
  ASSERT_NE(r, nullptr) << quarn_error(h);
  ASSERT_EQ(quarn_num_rows(r), uint64_t(kRows));
  EXPECT_EQ(quarn_fetch_fields(r)[1].max_length, (1u << 20) + 4096);
  EXPECT_EQ(quarn_warning_count(h), 4u);
  for (int i = 0; i < kRows; ++i) {
    QUARN_ROW row = quarn_fetch_row(r);
    const uint32_t *lengths = quarn_fetch_lengths(r);
    ASSERT_NO_FATAL_FAILURE(expect_row(row, lengths, i));
    // The extra pointer ends the last non-null value.
    const char *last = row[2] != nullptr ? row[2] : row[1];
    EXPECT_EQ(row[3], last + strlen(last) + 1) << i;
  }
  EXPECT_EQ(quarn_fetch_row(r), nullptr);
  quarn_data_seek(r, 2500);
  QUARN_ROW big = quarn_fetch_row(r);
  ASSERT_NO_FATAL_FAILURE(expect_row(big, quarn_fetch_lengths(r), 2500));
  quarn_free_result(r);
}

TEST_F(MixedRows, UnbufferedRowsAreTerminatedInPlace) {
  QUARN_RES *r = quarn_use_result(h);
  ASSERT_NE(r, nullptr);
  for (int i = 0; i < kRows; ++i) {
    QUARN_ROW row = quarn_fetch_row(r);
    ASSERT_NO_FATAL_FAILURE(expect_row(row, quarn_fetch_lengths(r), i));
  }
  EXPECT_EQ(quarn_fetch_row(r), nullptr);
  EXPECT_EQ(quarn_num_rows(r), uint64_t(kRows));
  EXPECT_EQ(quarn_warning_count(h), 4u);
  quarn_free_result(r);
}

// A result of several MiB outgrows the arena's chunks: the rest lives in large blocks, which
// the result gives back when freed, the last one cut to what its rows use. Row 1500 is larger
// than the block in use when it arrives and gets a block of its own.
TEST(LargeResult, RowsPastTheFirstMegabytesLiveInLargeBlocksUntilFreed) {
  constexpr int kLargeRows = 4000;
  auto value_of = [](int r) {
    return std::string(r == 1500 ? (size_t(3) << 20) : size_t(1000 + r % 50), char('a' + r % 26));
  };
  std::vector<std::string> payloads = {lenenc(2), column_41("n", TYPE_INT),
                                       column_41("v", TYPE_BLOB), eof_packet()};
  size_t payload_bytes = 0;
  for (int r = 0; r < kLargeRows; ++r) {
    const std::string n = std::to_string(r), v = value_of(r);
    payloads.push_back(text_row({n.c_str(), v.c_str()}));
    payload_bytes += n.size() + v.size() + 2;
  }
  payloads.push_back(eof_packet());
  MemoryConnection c(handshake() + reply(payloads, 1));
  ASSERT_TRUE(c.connected());
  QUARN *h = c.handle();
  ASSERT_EQ(quarn_query(h, "select n, v from t"), 0) << quarn_error(h);
  const size_t before = quarn::large_block_bytes();
  QUARN_RES *r = quarn_store_result(h);
  ASSERT_NE(r, nullptr) << quarn_error(h);
  const size_t held = quarn::large_block_bytes() - before;
  EXPECT_GT(held, size_t(4) << 20);
  // Beside the values, each row holds its node and three pointers; the chunks before the large
  // blocks are about 2 MiB, so the large blocks hold no more than the rest plus a granule each
  // for the last one and the block of row 1500.
  const size_t layout = payload_bytes + kLargeRows * (sizeof(QUARN_ROWS) + 3 * sizeof(char *));
  EXPECT_LT(held, layout - (size_t(2) << 20) + (size_t(4) << 20));
  for (int i = 0; i < kLargeRows; ++i) {
    QUARN_ROW row = quarn_fetch_row(r);
    ASSERT_NE(row, nullptr);
    const uint32_t *lengths = quarn_fetch_lengths(r);
    ASSERT_EQ(std::string(row[0], lengths[0]), std::to_string(i));
    ASSERT_EQ(lengths[1], value_of(i).size()) << i;
    ASSERT_EQ(std::string(row[1], lengths[1]), value_of(i)) << i;
    ASSERT_EQ(row[1][lengths[1]], '\0');
  }
  quarn_free_result(r);
  EXPECT_EQ(quarn::large_block_bytes(), before);
}

}  // namespace
