// The statement records are part of the ABI: applications allocate QUARN_BIND arrays and read
// QUARN_STMT fields. Their sizes and a few landmark offsets are pinned here (the same on 64-bit
// Linux and Windows), so that a layout change is a deliberate act.
#include <gtest/gtest.h>

#include <cstddef>

#include "quarn.h"

static_assert(sizeof(QUARN_TIME) == 36, "QUARN_TIME");
static_assert(sizeof(QUARN_BIND) == 104, "QUARN_BIND");
static_assert(offsetof(QUARN_BIND, encode_param_value) == 40, "QUARN_BIND");
static_assert(offsetof(QUARN_BIND, buffer_length) == 64, "QUARN_BIND");
static_assert(offsetof(QUARN_BIND, buffer_type) == 84, "QUARN_BIND");
static_assert(offsetof(QUARN_BIND, reserved) == 96, "QUARN_BIND");
static_assert(sizeof(QUARN_STMT) == 792, "QUARN_STMT");
static_assert(offsetof(QUARN_STMT, connection) == offsetof(QUARN_STMT, list_node) + sizeof(LIST),
              "QUARN_STMT");
static_assert(offsetof(QUARN_STMT, last_error) == 256, "QUARN_STMT");
static_assert(offsetof(QUARN_STMT, reserved) == 784, "QUARN_STMT");

TEST(StatementRecords, DefaultsOfANewStatement) {
  QUARN *h = quarn_init(nullptr);
  ASSERT_NE(h, nullptr);
  QUARN_STMT *s = quarn_stmt_init(h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->state, STMT_STATE_CREATED);
  EXPECT_EQ(s->prefetch_rows, 1u);
  EXPECT_STREQ(quarn_stmt_sqlstate(s), "00000");
  EXPECT_EQ(s->list_node.data, s);
  EXPECT_EQ(h->stmts, &s->list_node);
  EXPECT_EQ(quarn_stmt_fetch(s), 1);
  EXPECT_EQ(quarn_stmt_errno(s), uint32_t(CERR_NO_RESULT_SET));
  EXPECT_EQ(quarn_stmt_close(s), 0) << "nothing is sent for a statement never prepared";
  EXPECT_EQ(h->stmts, nullptr);
  quarn_close(h);
}
