#include "prepared.h"
#include "server_errors.h"
#include "session.h"

namespace testd {

void Session::on_prepare(std::string_view) { send_error(unknown_command()); }
void Session::on_execute(std::string_view) { send_error(unknown_command()); }
void Session::on_long_data(std::string_view) {}
void Session::on_fetch(std::string_view) { send_error(unknown_command()); }
void Session::on_reset_stmt(std::string_view) { send_error(unknown_command()); }
void Session::on_close_stmt(std::string_view) {}

}  // namespace testd
