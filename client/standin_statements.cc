// Stand-in until the prepared-statement layer lands (stmt/ replaces it). No statement can exist
// yet, so there is nothing to prune or detach beyond the list itself.
#include "client/client.h"

extern "C" {

LIST *prune_statements(LIST *stmts) { return stmts; }

void detach_statements(LIST *, const char *) {}

// Without the statement layer there is no statement to prepare, execute or read.
xo_bool read_prepare_result(QUARN *handle, QUARN_STMT *) {
  set_quarn_error(handle, CERR_NOT_IMPLEMENTED, quarn::kSqlstateGeneral);
  return 1;
}
int stmt_execute(QUARN_STMT *) { return 1; }
int read_binary_rows(QUARN_STMT *) { return 1; }
int unbuffered_fetch(QUARN *handle, char **) {
  set_quarn_error(handle, CERR_NOT_IMPLEMENTED, quarn::kSqlstateGeneral);
  return 1;
}

}  // extern "C"

namespace quarn {

// No statement can be prepared yet; any statement given is treated as holding one.
bool statement_holds_server_statement(QUARN_STMT *) { return true; }

}  // namespace quarn
