#include "server_errors.h"

namespace testd {

ServerError access_denied(std::string_view user, bool used_password) {
  return {ER_ACCESS_DENIED, "28000",
          "Access denied for user '" + std::string(user) +
              "'@'localhost' (using password: " + (used_password ? "YES" : "NO") + ")"};
}

ServerError unknown_database(std::string_view db) {
  return {ER_BAD_DB, "42000", "Unknown database '" + std::string(db) + "'"};
}

ServerError no_such_table(std::string_view db, std::string_view table) {
  return {ER_NO_SUCH_TABLE, "42S02",
          "Table '" + std::string(db) + "." + std::string(table) + "' doesn't exist"};
}

ServerError syntax_error(std::string_view near) {
  std::string cut(near.substr(0, 80));
  return {ER_PARSE, "42000",
          "You have an error in your SQL syntax; check the manual that corresponds to your Quarn "
          "server "
          "version for the right syntax to use near '" +
              cut + "' at line 1"};
}

ServerError unknown_command() { return {ER_UNKNOWN_COM, "08S01", "Unknown command"}; }

ServerError general_error(std::string_view message) {
  return {ER_UNKNOWN_ERROR, "HY000", std::string(message)};
}

}  // namespace testd
