// Automatic reconnect: a new connection under the same handle address, made from the handle's
// options and connection strings, used by the command exchange when the transport is gone.
#include <cstring>

#include "client/client.h"
#include "net/packet.h"

namespace {

void copy_error(QUARN *to, const QUARN *from) {
  to->net.last_errno = from->net.last_errno;
  memcpy(to->net.last_error, from->net.last_error, sizeof(to->net.last_error));
  memcpy(to->net.sqlstate, from->net.sqlstate, sizeof(to->net.sqlstate));
}

}  // namespace

extern "C" {

xo_bool quarn_reconnect(QUARN *handle) {
  if (!handle->reconnect || (handle->server_status & SERVER_STATUS_IN_TRANSACTION) != 0 ||
      handle->host_info == nullptr) {
    handle->server_status &= ~SERVER_STATUS_IN_TRANSACTION;
    set_quarn_error(handle, CERR_SERVER_GONE, quarn::kSqlstateGeneral);
    return 1;
  }
  QUARN fresh;
  quarn_init(&fresh);
  fresh.options = handle->options;  // shares the option strings with the handle
  fresh.options.option_file = nullptr;
  fresh.options.option_group = nullptr;
  fresh.rpl_pivot = handle->rpl_pivot;
  if (quarn_real_connect(&fresh, handle->host, handle->user, handle->passwd, handle->db,
                         handle->port, handle->unix_socket,
                         handle->client_flag | CAP_REMEMBER_OPTIONS) == nullptr) {
    copy_error(handle, &fresh);
    memset(&fresh.options, 0, sizeof(fresh.options));  // they belong to the handle
    quarn_close(&fresh);
    return 1;
  }
  const char *charset_name = handle->charset != nullptr ? handle->charset->charset_name : "latin1";
  if (quarn_set_character_set(&fresh, charset_name) != 0) {
    memset(&fresh.options, 0, sizeof(fresh.options));
    copy_error(handle, &fresh);
    quarn_close(&fresh);
    return 1;
  }
  fresh.reconnect = 1;
  fresh.free_me = handle->free_me;
  fresh.stmts = handle->stmts;
  handle->stmts = nullptr;
  // The replication ring stays with the handle's address: take it over before the old record is
  // closed, so that closing it does not close the other members.
  fresh.master = handle->master == handle ? &fresh : handle->master;
  fresh.next_slave = handle->next_slave == handle ? &fresh : handle->next_slave;
  fresh.last_used_slave = handle->last_used_slave == handle ? &fresh : handle->last_used_slave;
  handle->master = handle->next_slave = handle;
  handle->rpl_pivot = 0;
  memset(&handle->options, 0, sizeof(handle->options));
  handle->free_me = 0;
  quarn_close(handle);
  *handle = fresh;
  if (handle->master == &fresh) handle->master = handle;
  if (handle->last_used_con == &fresh) handle->last_used_con = handle;
  if (handle->last_used_slave == &fresh) handle->last_used_slave = handle;
  if (handle->next_slave == &fresh) {
    handle->next_slave = handle;
  } else {
    QUARN *member = handle->next_slave;
    while (member != nullptr && member != handle && member->next_slave != &fresh)
      member = member->next_slave;
    if (member != nullptr && member->next_slave == &fresh) member->next_slave = handle;
  }
  net_clear(&handle->net, 1);
  handle->affected_rows = ~uint64_t(0);
  return 0;
}

}  // extern "C"
