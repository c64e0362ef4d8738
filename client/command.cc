// The command exchange: sending one command (with the out-of-sync guard and the automatic
// reconnect) and reading the server's reply, turning error packets into the handle's error.
#include <cstring>

#include "client/client.h"
#include "client/pipeline.h"
#include "net/packet.h"

namespace {

// A statement that already holds a server statement cannot follow its connection to a new one.
bool blocks_reconnect(QUARN_STMT *statement) {
  return statement != nullptr && quarn::statement_holds_server_statement(statement);
}

}  // namespace

extern "C" {

xo_bool advanced_command(QUARN *handle, enum quarn_command command, const unsigned char *header,
                         uint32_t header_length, const unsigned char *argument,
                         uint32_t argument_length, xo_bool skip_check, QUARN_STMT *statement) {
  NET *net = &handle->net;
  // Replies of pipelined queries come first (the quit may always go).
  if (quarn::pipelines_exist() && command != CMD_QUIT && quarn::pipeline_refuses_command(handle))
    return 1;
  if (net->vio == nullptr) {
    if (quarn_reconnect(handle) || blocks_reconnect(statement)) return 1;
  }
  if (handle->status != QUARN_STATUS_READY ||
      (handle->server_status & SERVER_STATUS_MORE_RESULTS) != 0) {
    set_quarn_error(handle, CERR_COMMANDS_OUT_OF_SYNC, quarn::kSqlstateGeneral);
    return 1;
  }
  net_clear_error(handle);
  handle->info = nullptr;
  handle->affected_rows = ~uint64_t(0);
  // Before quitting, a reply to an earlier command may legitimately still be unread.
  net_clear(net, command != CMD_QUIT);
  if (net_write_command(net, static_cast<unsigned char>(command), header, header_length, argument,
                        argument_length)) {
    if (net->last_errno == NETERR_PACKET_TOO_LARGE) {
      set_quarn_error(handle, CERR_PACKET_TOO_LARGE, quarn::kSqlstateGeneral);
      return 1;
    }
    end_server(handle);
    if (quarn_reconnect(handle) || blocks_reconnect(statement)) return 1;
    if (net_write_command(&handle->net, static_cast<unsigned char>(command), header, header_length,
                          argument, argument_length)) {
      set_quarn_error(handle, CERR_SERVER_GONE, quarn::kSqlstateGeneral);
      return 1;
    }
  }
  if (skip_check) return 0;
  handle->packet_length = cli_safe_read(handle);
  return handle->packet_length == packet_error ? 1 : 0;
}

xo_bool simple_command(QUARN *handle, enum quarn_command command, const unsigned char *argument,
                       uint32_t length, xo_bool skip_check) {
  return quarn::methods_of(handle)->advanced_command(handle, command, nullptr, 0, argument, length,
                                                     skip_check, nullptr);
}

uint32_t cli_safe_read(QUARN *handle) { return quarn::read_reply(handle); }

}  // extern "C"

namespace quarn {

uint32_t reply_failed(QUARN *handle, uint32_t length) {
  NET *net = &handle->net;
  if (length == packet_error || length == 0) {
    bool too_large = net->vio != nullptr && net->last_errno == NETERR_PACKET_TOO_LARGE;
    reply_out_of_step(handle, too_large ? CERR_PACKET_TOO_LARGE : CERR_SERVER_LOST);
    return packet_error;
  }
  const unsigned char *p = net->read_pos;
  if (p[0] == 255) {
    if (length > 3) {
      net->last_errno = quarn::read_le16(p + 1);
      const unsigned char *message = p + 3;
      if ((handle->server_capabilities & CAP_PROTOCOL_41) != 0 && length >= 9 && p[3] == '#') {
        memcpy(net->sqlstate, p + 4, 5);
        net->sqlstate[5] = '\0';
        message = p + 9;
      } else {
        memcpy(net->sqlstate, quarn::kSqlstateGeneral, sizeof(quarn::kSqlstateGeneral));
      }
      size_t room = length - static_cast<size_t>(message - p);
      if (room > NET_ERROR_MESSAGE_SIZE - 1) room = NET_ERROR_MESSAGE_SIZE - 1;
      size_t n = 0;
      while (n < room && message[n] != '\0') ++n;
      memcpy(net->last_error, message, n);
      net->last_error[n] = '\0';
    } else {
      set_quarn_error(handle, CERR_UNKNOWN_ERROR, quarn::kSqlstateGeneral);
    }
    handle->server_status &= ~SERVER_STATUS_MORE_RESULTS;
    return packet_error;
  }
  return length;
}

void reply_out_of_step(QUARN *handle, uint32_t error) {
  end_server(handle);
  // A closed connection has no further result of the old command to offer.
  handle->server_status &= ~SERVER_STATUS_MORE_RESULTS;
  set_quarn_error(handle, error, quarn::kSqlstateGeneral);
}

}  // namespace quarn
