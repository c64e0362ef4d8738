// KILL QUERY: another connection asks for the running statement of a session to stop. The
// session keeps going; the statement ends with error 1317 "Query execution was interrupted".
// SLEEP() and any long SQLite statement look at the flag while they run.
#pragma once

#include <sqlite3.h>

#include <cstdint>

#include "server_errors.h"

namespace testd {

class Session;
struct SessionEntry;

constexpr uint16_t ER_QUERY_INTERRUPTED = 1317;
ServerError query_interrupted();

// A new command starts: a cancel request for an earlier one no longer counts.
void begin_cancellable(SessionEntry& entry);
bool cancel_requested(const SessionEntry& entry);

// SLEEP(seconds): sleeps in short steps and ends early (with SQLITE_INTERRUPT) on KILL QUERY.
void sleep_unless_cancelled(sqlite3_context* ctx, const SessionEntry& entry, double seconds);
// Lets SQLite stop a long statement of this session on KILL QUERY.
void watch_for_cancel(sqlite3* db, const SessionEntry& entry);

}  // namespace testd
