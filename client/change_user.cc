// Authenticating again as another user on the same connection.
#include <cstring>

#include "client/client.h"
#include "client/handshake.h"
#include "net/packet.h"

extern "C" {

// Reads the reply to CMD_CHANGE_USER. A single byte 254 asks for the password in the older
// scramble; that answer takes 9 bytes of buffer, and a second reply then decides. Returns 0 on
// success, 1 with the handle's error set.
int read_change_user_result(QUARN *handle, char *buffer, const char *password) {
  uint32_t length = cli_safe_read(handle);
  if (length == packet_error) return 1;
  if (length == 1 && handle->net.read_pos[0] == 254 &&
      (handle->server_capabilities & CAP_SECURE_CONNECTION) != 0) {
    scramble_old(buffer, handle->scramble, password);
    if (net_write(&handle->net, reinterpret_cast<unsigned char *>(buffer), 9) ||
        net_flush(&handle->net)) {
      set_quarn_error(handle, CERR_SERVER_LOST, quarn::kSqlstateGeneral);
      return 1;
    }
    if (cli_safe_read(handle) == packet_error) return 1;
  }
  return 0;
}

xo_bool quarn_change_user(QUARN *handle, const char *user, const char *password, const char *db) {
  // init_character_set may replace the charset before the server has accepted the user, so the old
  // one is kept for the failure paths.
  CHARSET_INFO *saved_charset = handle->charset;
  if (init_character_set(handle) != 0) {
    handle->charset = saved_charset;
    return 1;
  }
  if (user == nullptr) user = "";
  if (password == nullptr) password = "";
  unsigned char packet[quarn::kAuthPacketRoom];
  const bool secure = (handle->server_capabilities & CAP_SECURE_CONNECTION) != 0;
  unsigned char *end = quarn::append_name(packet, user, quarn::kMaxUserName);
  end = quarn::append_password_part(end, handle->scramble, password, secure);
  end = quarn::append_name(end, db != nullptr ? db : "", quarn::kMaxDatabaseName);
  if (secure) {
    quarn::write_le16(end, handle->charset->number);
    end += 2;
  }
  // skip_check is 1 so that the reply stays unread for read_change_user_result, which can answer a
  // request for the older scramble.
  simple_command(handle, CMD_CHANGE_USER, packet, static_cast<uint32_t>(end - packet), 1);
  char answer[9];
  int result = quarn::methods_of(handle)->read_change_user_result(handle, answer, password);
  // Statements are detached and the list is emptied whatever the result.
  detach_statements(handle->stmts, "quarn_change_user");
  handle->stmts = nullptr;
  if (result == 0) {
    // Copied before the old strings are freed, since user, password or db may point at the
    // handle's own.
    char *new_user = xo_strdup(user, XO_WARN_ON_ERROR);
    char *new_password = xo_strdup(password, XO_WARN_ON_ERROR);
    char *new_db = db != nullptr ? xo_strdup(db, XO_WARN_ON_ERROR) : nullptr;
    xo_no_flags_free(handle->user);
    quarn::free_secret(handle->passwd);
    xo_no_flags_free(handle->db);
    handle->user = new_user;
    handle->passwd = new_password;
    handle->db = new_db;
  } else {
    handle->charset = saved_charset;
  }
  return result != 0 ? 1 : 0;
}

}  // extern "C"
