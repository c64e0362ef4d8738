// Every heap allocation of a statement's life failing in turn: init, prepare, bind, execute
// with a parameter, store, fetch, close. Each failure is reported by the call that met it, and
// nothing leaks or crashes (the sanitizer build checks the leaks).
#include <gtest/gtest.h>

#include "runtime/alloc_failure.h"
#include "stmt_wire.h"

namespace stmt_test {
namespace {

TEST(StatementAllocationFailure, EveryFailureIsReportedAndNothingLeaks) {
  const std::vector<std::string> columns{column_def("id", TYPE_INT),
                                         column_def("name", TYPE_VARSTRING, 32)};
  std::vector<std::string> rows;
  for (int i = 0; i < 200; ++i)
    rows.push_back(binary_row({le32(uint32_t(i)), lenenc_text(std::string(20, 'a' + i % 26))}));
  uint64_t completed = 0;
  uint64_t allocations = quarn::torture_allocations([&] {
    WireConnection w;
    if (!w.connected()) return;  // the failure met the handshake
    QUARN_STMT *s = quarn_stmt_init(w.handle());
    if (s == nullptr) {
      EXPECT_EQ(quarn_errno(w.handle()), uint32_t(CERR_OUT_OF_MEMORY));
      return;
    }
    auto failed = [&](int rc) {
      if (rc == 0) return false;
      EXPECT_NE(quarn_stmt_errno(s), 0u);
      quarn_stmt_close(s);
      return true;
    };
    w.feed(prepare_reply(1, columns, 1));
    if (failed(quarn_stmt_prepare(s, "SELECT id, name FROM t WHERE id > ?", 35))) return;
    int32_t from = 0;
    QUARN_BIND p{};
    p.buffer_type = TYPE_INT;
    p.buffer = &from;
    if (failed(quarn_stmt_bind_param(s, &p))) return;
    w.feed(result_reply(columns, rows));
    if (failed(quarn_stmt_execute(s))) return;
    int32_t id = -1;
    char name[40];
    QUARN_BIND r[2] = {};
    r[0].buffer_type = TYPE_INT, r[0].buffer = &id;
    r[1].buffer_type = TYPE_VARSTRING, r[1].buffer = name, r[1].buffer_length = sizeof(name);
    if (failed(quarn_stmt_bind_result(s, r))) return;
    if (failed(quarn_stmt_store_result(s))) return;
    int fetched = 0;
    while (quarn_stmt_fetch(s) == 0) ++fetched;
    EXPECT_EQ(fetched, 200);
    EXPECT_EQ(id, 199);
    QUARN_RES *meta = quarn_stmt_result_metadata(s);
    if (meta == nullptr) {
      EXPECT_EQ(quarn_stmt_errno(s), uint32_t(CERR_OUT_OF_MEMORY));
    } else {
      quarn_free_result(meta);
    }
    quarn_stmt_close(s);
    ++completed;
  });
  quarn::alloc_failure_reset();
  EXPECT_GT(allocations, 5u);
  EXPECT_GE(completed, 1u);
}

}  // namespace
}  // namespace stmt_test
