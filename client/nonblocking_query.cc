// The non-blocking query: quarn_query_start sends what the socket takes, quarn_query_poll sends
// the rest and reads what has arrived, holding it, until the reply reader (client/reply_reader.h)
// says that every result of the command is held. Then the usual reader takes the reply from
// memory, and quarn_store_result, quarn_next_result and the accessors need no I/O.
#include "client/client.h"
#include "client/pipeline.h"
#include "client/pipeline_state.h"
#include "net/packet.h"
#include "platform/sockets.h"

namespace pf = quarn::platform;

namespace {

// A transport the poll functions can drive: a plain TCP socket (no TLS, no compression).
bool can_poll(const QUARN *handle) {
  const VIO *vio = handle->net.vio;
  return vio != nullptr && (vio->type == VIO_TYPE_TCPIP || vio->type == VIO_TYPE_LOCAL_SOCKET) &&
         !handle->net.compress;
}

int fail_lost(QUARN *handle, PipelineState *s) {
  s->query_running = false;
  quarn::set_lost_connection_stage(handle, "sending query");
  end_server(handle);
  return QUARN_POLL_FAILED;
}

// One step: send what is left of the query, read what has arrived, and finish when all is held.
int step(QUARN *handle, PipelineState *s) {
  VIO *vio = handle->net.vio;
  if (vio == nullptr) {
    s->query_running = false;
    set_quarn_error(handle, CERR_SERVER_LOST, quarn::kSqlstateGeneral);
    return QUARN_POLL_FAILED;
  }
  pf::socket_set_nonblocking(vio->sock, true);
  while (s->out_sent < s->out_length) {
    ptrdiff_t sent = pf::socket_send(vio->sock, s->out + s->out_sent, s->out_length - s->out_sent);
    if (sent > 0) {
      s->out_sent += static_cast<size_t>(sent);
      continue;
    }
    pf::SocketErrorClass why = pf::socket_error_class(pf::socket_last_error());
    if (why == pf::SocketErrorClass::kInterrupted) continue;
    if (why == pf::SocketErrorClass::kWouldBlock) break;
    const int error = pf::socket_last_error();
    pf::socket_set_nonblocking(vio->sock, false);
    pf::socket_set_last_error(error);
    return fail_lost(handle, s);
  }
  // Replies that arrive while the query is still going out are held all the same.
  quarn::pipeline_collect(s);
  pf::socket_set_nonblocking(vio->sock, false);
  if (s->out_sent < s->out_length) return QUARN_POLL_WRITE;
  const bool complete = s->reply.advance(s->held + s->held_start, s->held_end - s->held_start);
  if (!complete && !s->peer_closed) return QUARN_POLL_READ;
  s->query_running = false;
  if (!complete) {
    // The stream ended before the reply did: nothing of it counts.
    quarn::reply_out_of_step(handle, CERR_SERVER_LOST);
    return QUARN_POLL_FAILED;
  }
  // All of the reply is held: the usual reader takes it from memory.
  handle->net.pkt_nr = handle->net.compress_pkt_nr = 1;
  return quarn::methods_of(handle)->read_query_result(handle) ? QUARN_POLL_FAILED : QUARN_POLL_OK;
}

}  // namespace

extern "C" {

int quarn_query_start(QUARN *handle, const char *query, uint32_t length) {
  PipelineState *s = quarn::pipeline_state(handle);
  if ((s != nullptr && (s->pipeline_mode || s->query_running)) ||
      handle->status != QUARN_STATUS_READY ||
      (handle->server_status & SERVER_STATUS_MORE_RESULTS) != 0) {
    set_quarn_error(handle, CERR_COMMANDS_OUT_OF_SYNC, quarn::kSqlstateGeneral);
    return QUARN_POLL_FAILED;
  }
  if (handle->net.vio != nullptr && !can_poll(handle))  // TLS, compression, pipe, shared memory
    return quarn_real_query(handle, query, length) ? QUARN_POLL_FAILED : QUARN_POLL_OK;
  if (handle->net.vio == nullptr) {
    set_quarn_error(handle, CERR_SERVER_GONE, quarn::kSqlstateGeneral);
    return QUARN_POLL_FAILED;
  }
  if (static_cast<size_t>(length) + 1 > handle->net.max_packet_size) {
    set_quarn_error(handle, CERR_PACKET_TOO_LARGE, quarn::kSqlstateGeneral);
    return QUARN_POLL_FAILED;
  }
  s = quarn::pipeline_state_attach(handle);
  if (s == nullptr || !quarn::pipeline_frame_query(s, query, length)) {
    set_quarn_error(handle, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return QUARN_POLL_FAILED;
  }
  quarn::pipeline_state_rehook(s);
  net_clear_error(handle);
  handle->info = nullptr;
  handle->affected_rows = ~uint64_t(0);
  handle->last_used_con = handle;
  s->out_sent = 0;
  s->query_running = true;
  s->reply.reset((handle->server_capabilities & CAP_PROTOCOL_41) != 0,
                 (handle->server_capabilities & (CAP_PROTOCOL_41 | CAP_TRANSACTIONS)) != 0);
  return step(handle, s);
}

int quarn_query_poll(QUARN *handle) {
  PipelineState *s = quarn::pipeline_state(handle);
  if (s == nullptr || !s->query_running) {
    set_quarn_error(handle, CERR_COMMANDS_OUT_OF_SYNC, quarn::kSqlstateGeneral);
    return QUARN_POLL_FAILED;
  }
  return step(handle, s);
}

}  // extern "C"
