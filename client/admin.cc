// One-command administration (shutdown, refresh, kill, ping, statistics, session options,
// debug dump) and the transaction shortcuts.
#include <cstring>

#include "client/client.h"

namespace {

// Sends a command through the handle's operation table with skip_check 0, so the reply is read
// before it returns; 0 means the server reported no error.
int send_admin(QUARN *handle, enum quarn_command command, const unsigned char *argument,
               uint32_t length) {
  return quarn::methods_of(handle)->advanced_command(handle, command, nullptr, 0, argument, length,
                                                     0, nullptr);
}

}  // namespace

extern "C" {

int quarn_shutdown(QUARN *handle, uint32_t level) {
  // One byte goes on the wire, so only the low eight bits of level count: 0x104 would send 4.
  unsigned char argument = static_cast<unsigned char>(level);
  return send_admin(handle, CMD_SHUTDOWN, &argument, 1);
}

int quarn_refresh(QUARN *handle, uint32_t options) {
  unsigned char argument = static_cast<unsigned char>(options);
  return send_admin(handle, CMD_REFRESH, &argument, 1);
}

int quarn_kill(QUARN *handle, uint32_t connection_id) {
  unsigned char argument[4];
  // Little-endian: id 258 goes out as 2, 1, 0, 0.
  quarn::write_le32(argument, connection_id);
  return send_admin(handle, CMD_KILL, argument, 4);
}

int quarn_set_server_option(QUARN *handle, uint32_t option) {
  unsigned char argument[2];
  quarn::write_le16(argument, option);
  return send_admin(handle, CMD_SET_OPTION, argument, 2);
}

int quarn_dump_debug_info(QUARN *handle) { return send_admin(handle, CMD_DEBUG, nullptr, 0); }

int quarn_ping(QUARN *handle) {
  int result = send_admin(handle, CMD_PING, nullptr, 0);
  // When the reply was lost, reply_failed has already closed the transport, so the second ping
  // finds no vio and starts with quarn_reconnect. It is tried once.
  if (result != 0 && handle->net.last_errno == CERR_SERVER_LOST && handle->reconnect)
    result = send_admin(handle, CMD_PING, nullptr, 0);
  return result;
}

const char *read_statistics(QUARN *handle) {
  // Terminates the reply in place, one byte past its payload. The returned text lives in the
  // packet buffer, so the caller must copy it before the handle reads again.
  handle->net.read_pos[handle->packet_length] = '\0';
  if (handle->net.read_pos[0] == '\0') {
    set_quarn_error(handle, CERR_WRONG_HOST_INFO, quarn::kSqlstateGeneral);
    return handle->net.last_error;
  }
  return reinterpret_cast<const char *>(handle->net.read_pos);
}

const char *quarn_stat(QUARN *handle) {
  // On failure the caller gets the error message as the text, not null.
  if (send_admin(handle, CMD_STATISTICS, nullptr, 0) != 0) return handle->net.last_error;
  return quarn::methods_of(handle)->read_statistics(handle);
}

xo_bool quarn_commit(QUARN *handle) { return quarn_real_query(handle, "commit", 6) != 0; }

xo_bool quarn_rollback(QUARN *handle) { return quarn_real_query(handle, "rollback", 8) != 0; }

xo_bool quarn_autocommit(QUARN *handle, xo_bool mode) {
  return quarn_real_query(handle, mode ? "set autocommit=1" : "set autocommit=0", 16) != 0;
}

}  // extern "C"
