/*
 * Stops a running statement through one flag per session: kill_query raises it from another
 * connection, begin_cancellable lowers it, and the sleep loop and SQLite's progress handler poll
 * it.
 */
#include "query_cancel.h"

#include <chrono>
#include <thread>

#include "server_state.h"

namespace testd {

ServerError query_interrupted() {
  return {ER_QUERY_INTERRUPTED, "70100", "Query execution was interrupted"};
}

void begin_cancellable(SessionEntry& entry) { entry.query_killed = false; }

bool cancel_requested(const SessionEntry& entry) { return entry.query_killed.load(); }

bool ServerState::kill_query(uint32_t id) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return false;
  it->second->query_killed = true;
  return true;
}

void sleep_unless_cancelled(sqlite3_context* ctx, const SessionEntry& entry, double seconds) {
  auto until = std::chrono::steady_clock::now() +
               std::chrono::microseconds(static_cast<int64_t>(seconds * 1e6));
  while (std::chrono::steady_clock::now() < until) {
    if (cancel_requested(entry) || entry.killed) {
      sqlite3_result_error(ctx, "interrupted", -1);
      sqlite3_result_error_code(ctx, SQLITE_INTERRUPT);
      return;
    }
    // Short sleeps bound how late a kill is noticed; 0 is returned only after the full time.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  sqlite3_result_int(ctx, 0);
}

void watch_for_cancel(sqlite3* db, const SessionEntry& entry) {
  // SQLite calls this about every 10,000 virtual machine instructions, and a nonzero return
  // interrupts the statement. Only the address of entry is kept, so entry must outlive the
  // handler.
  sqlite3_progress_handler(
      db, 10000,
      [](void* e) { return cancel_requested(*static_cast<const SessionEntry*>(e)) ? 1 : 0; },
      const_cast<SessionEntry*>(&entry));
}

}  // namespace testd
