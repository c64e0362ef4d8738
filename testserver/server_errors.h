// Error replies with the numbers, SQLSTATEs and message texts a real server uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace testd {

struct ServerError {
  uint16_t number;
  std::string sqlstate;
  std::string message;
};

// The server's own error numbers.
enum ErrorNumber : uint16_t {
  // These values go on the wire as two bytes, so changing one changes what clients see. The list
  // is not in numeric order.
  ER_DBACCESS_DENIED = 1044,
  ER_ACCESS_DENIED = 1045,
  ER_NO_DB = 1046,
  ER_UNKNOWN_COM = 1047,
  ER_BAD_NULL = 1048,
  ER_BAD_DB = 1049,
  ER_TABLE_EXISTS = 1050,
  ER_BAD_TABLE = 1051,
  ER_BAD_FIELD = 1054,
  ER_DUP_ENTRY = 1062,
  ER_PARSE = 1064,
  ER_EMPTY_QUERY = 1065,
  ER_HANDSHAKE = 1043,
  ER_DB_CREATE_EXISTS = 1007,
  ER_DB_DROP_EXISTS = 1008,
  ER_NO_SUCH_THREAD = 1094,
  ER_UNKNOWN_ERROR = 1105,
  ER_UNKNOWN_CHARSET = 1115,
  ER_NO_SUCH_TABLE = 1146,
  ER_NET_PACKET_TOO_LARGE = 1153,
  ER_NET_PACKETS_OUT_OF_ORDER = 1156,
  ER_NOT_SUPPORTED = 1235,
  ER_UNKNOWN_STMT_HANDLER = 1243,
  ER_WRONG_ARGUMENTS = 1210,
  // Shares its value with ER_WRONG_ARGUMENTS, so the two cannot both be case labels in one switch.
  ER_WRONG_PARAM_COUNT = 1210,
  ER_SERVER_SHUTDOWN = 1053,
  ER_LOAD_INFILE_FAILED = 1366,
};

ServerError access_denied(std::string_view user, bool used_password);
ServerError unknown_database(std::string_view db);
ServerError no_such_table(std::string_view db, std::string_view table);
ServerError syntax_error(std::string_view near);
ServerError unknown_command();
ServerError general_error(std::string_view message);

}  // namespace testd
