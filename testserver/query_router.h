// CMD_QUERY: splits the text into statements, answers the statements the server handles itself
// (SHOW, SET, USE, databases, transactions, control statements) and gives the rest to SQLite.
#pragma once

#include <string_view>

namespace testd {

class Session;

void run_query(Session& session, std::string_view sql);

}  // namespace testd
