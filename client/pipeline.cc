// Pipeline mode. Queries go out framed as the blocking path frames them, but without waiting
// for the replies of earlier ones; the replies are read later, oldest first, by the usual
// readers, each starting its own exchange (sequence number 1).
//
// A server writes replies while the client is still sending. When both socket buffers fill up
// each side waits for the other. To avoid that, a pipelined handle's TCP transport gets two
// operations of its own: its write never blocks on a full socket without reading what the
// server has sent meanwhile, which it holds; its read hands out the held bytes first. Held
// bytes are always older than anything left in the transport (the collector drains the
// transport's read-ahead buffer before it reads the socket), so the order of the stream holds.
#include "client/pipeline.h"
#include "client/pipeline_state.h"
#include "client/handle_table.h"

#include <atomic>
#include <cstring>

#include "client/client.h"
#include "net/packet.h"
#include "net/vio.h"
#include "platform/platform.h"
#include "platform/sockets.h"

namespace pf = quarn::platform;

namespace {

// Side table of the handles in pipeline mode.
constinit quarn::HandleTable<PipelineState> table;

PipelineState *find_by_handle(const QUARN *handle) { return table.find(handle); }

// The state whose handle still uses this transport (a freed transport's address may come back).
PipelineState *find_by_vio(const VIO *vio) {
  return table.find_if(
      [vio](const PipelineState *s) { return s->vio == vio && s->handle->net.vio == vio; });
}

bool has_held(const PipelineState *s) { return s->held_start < s->held_end; }

// Room for at least n more held bytes; false when memory runs out.
bool reserve_held(PipelineState *s, size_t n) {
  if (s->held_start > 0 && s->held_start == s->held_end) s->held_start = s->held_end = 0;
  if (s->held_capacity - s->held_end >= n) return true;
  if (s->held_start > 0) {  // slide the unread bytes to the front first
    memmove(s->held, s->held + s->held_start, s->held_end - s->held_start);
    s->held_end -= s->held_start;
    s->held_start = 0;
    if (s->held_capacity - s->held_end >= n) return true;
  }
  size_t capacity = s->held_capacity ? s->held_capacity : 65536;
  while (capacity - s->held_end < n) capacity *= 2;
  void *grown = xo_realloc(s->held, capacity, XO_ALLOW_NULL);
  if (grown == nullptr) return false;
  s->held = static_cast<unsigned char *>(grown);
  s->held_capacity = capacity;
  return true;
}

// Reads what the server has sent so far (the socket is non-blocking here) and holds it.
void collect_replies(PipelineState *s, VIO *vio) {
  constexpr size_t kPiece = 65536;
  for (int round = 0; round < 64; ++round) {
    if (!reserve_held(s, kPiece)) return;  // no room: the write waits for the socket instead
    size_t got = s->read(vio, s->held + s->held_end, kPiece);
    if (got == static_cast<size_t>(-1)) {
      if (!vio->vio_error_is_transient(vio)) s->peer_closed = true;
      return;
    }
    if (got == 0) {
      s->peer_closed = true;
      return;
    }
    s->held_end += got;
    if (got < kPiece) return;
  }
}

size_t pipelined_read(VIO *vio, unsigned char *buffer, size_t size) {
  PipelineState *s = find_by_vio(vio);
  if (s == nullptr) return vio_socket_read_buffered(vio, buffer, size);
  if (!has_held(s)) return s->read(vio, buffer, size);
  size_t n = s->held_end - s->held_start;
  if (n > size) n = size;
  memcpy(buffer, s->held + s->held_start, n);
  s->held_start += n;
  return n;
}

size_t pipelined_write(VIO *vio, const unsigned char *buffer, size_t size) {
  PipelineState *s = find_by_vio(vio);
  if (s == nullptr) return vio_socket_write(vio, buffer, size);
  if (!vio->vio_is_blocking(vio)) return s->write(vio, buffer, size);
  const int timeout_ms = vio->write_timeout_ms == 0xFFFFFFFFu
                             ? -1
                             : static_cast<int>(vio->write_timeout_ms & 0x7FFFFFFF);
  pf::socket_set_nonblocking(vio->sock, true);
  size_t result = static_cast<size_t>(-1);
  for (;;) {
    ptrdiff_t sent = pf::socket_send(vio->sock, buffer, size);
    if (sent >= 0) {
      result = static_cast<size_t>(sent);
      break;
    }
    pf::SocketErrorClass why = pf::socket_error_class(pf::socket_last_error());
    if (why == pf::SocketErrorClass::kInterrupted) continue;
    if (why != pf::SocketErrorClass::kWouldBlock) break;
    // The socket is full: wait for room, reading whatever the server sends in the meantime.
    int ready = s->peer_closed
                    ? (pf::socket_wait(vio->sock, true, timeout_ms) > 0 ? pf::kSocketWritable : 0)
                    : pf::socket_wait_either(vio->sock, timeout_ms);
    if (ready <= 0) {
      if (ready == 0) pf::socket_set_timed_out();
      break;
    }
    if ((ready & pf::kSocketReadable) != 0) collect_replies(s, vio);
  }
  const int error = pf::socket_last_error();
  pf::socket_set_nonblocking(vio->sock, false);
  pf::socket_set_last_error(error);  // the caller asks why a write failed
  return result;
}

// Gives the handle's transport the pipelined operations (TCP sockets without TLS only).
void hook_transport(PipelineState *s, VIO *vio) {
  s->vio = nullptr;
  s->held_start = s->held_end = 0;
  s->peer_closed = false;
  if (vio == nullptr || (vio->type != VIO_TYPE_TCPIP && vio->type != VIO_TYPE_LOCAL_SOCKET)) return;
  s->read = vio->vio_read;
  s->write = vio->vio_write;
  vio->vio_read = pipelined_read;
  vio->vio_write = pipelined_write;
  s->vio = vio;
}

void unhook_transport(PipelineState *s) {
  VIO *vio = s->handle->net.vio;
  if (s->vio != nullptr && vio == s->vio) {
    vio->vio_read = s->read;
    vio->vio_write = s->write;
  }
  s->vio = nullptr;
}

void release(PipelineState *s) {
  xo_no_flags_free(s->held);
  xo_no_flags_free(s->out);
  xo_no_flags_free(s);
}

// Frames query as one command packet (split into runs of full packets) into s->out.
bool frame_query(PipelineState *s, const char *query, uint32_t length) {
  const size_t total = static_cast<size_t>(length) + 1;
  const size_t packets = total / NET_MAX_PACKET_LENGTH + 1;
  const size_t need = total + packets * NET_HEADER_SIZE;
  if (need > s->out_capacity) {
    void *grown = xo_realloc(s->out, need, XO_ALLOW_NULL);
    if (grown == nullptr) return false;
    s->out = static_cast<unsigned char *>(grown);
    s->out_capacity = need;
  }
  unsigned char *p = s->out;
  size_t left = total;
  size_t copied = 0;  // bytes of the query copied so far
  for (uint32_t sequence = 0;; ++sequence) {
    size_t chunk = left >= NET_MAX_PACKET_LENGTH ? NET_MAX_PACKET_LENGTH : left;
    quarn::write_le24(p, static_cast<uint32_t>(chunk));
    p[3] = static_cast<unsigned char>(sequence);
    p += NET_HEADER_SIZE;
    size_t body = chunk;
    if (sequence == 0) {
      *p++ = static_cast<unsigned char>(CMD_QUERY);
      --body;
    }
    if (body) memcpy(p, query + copied, body);
    p += body;
    copied += body;
    left -= chunk;
    if (chunk < NET_MAX_PACKET_LENGTH) break;
  }
  s->out_length = static_cast<size_t>(p - s->out);
  return true;
}

}  // namespace

namespace quarn {

PipelineState *pipeline_state(const QUARN *handle) { return find_by_handle(handle); }

PipelineState *pipeline_state_attach(QUARN *handle) {
  PipelineState *s = find_by_handle(handle);
  if (s != nullptr) return s;
  s = static_cast<PipelineState *>(xo_malloc(sizeof(PipelineState), XO_ZERO_FILL));
  if (s == nullptr) return nullptr;
  *s = PipelineState{};
  s->handle = handle;
  hook_transport(s, handle->net.vio);
  table.add(s);
  return s;
}

void pipeline_state_rehook(PipelineState *s) {
  if (s->vio != s->handle->net.vio) hook_transport(s, s->handle->net.vio);
}

bool pipeline_frame_query(PipelineState *s, const char *query, uint32_t length) {
  return frame_query(s, query, length);
}

void pipeline_collect(PipelineState *s) {
  if (s->vio != nullptr && !s->peer_closed) collect_replies(s, s->vio);
}

bool pipelines_exist() { return !table.empty(); }

bool in_pipeline(const QUARN *handle) {
  const PipelineState *s = find_by_handle(handle);
  return s != nullptr && s->pipeline_mode;
}

int pipeline_send_query(QUARN *handle, const char *query, uint32_t length) {
  PipelineState *s = find_by_handle(handle);
  NET *net = &handle->net;
  if (s == nullptr) return 1;
  if (net->vio == nullptr) {
    set_quarn_error(handle, CERR_SERVER_GONE, kSqlstateGeneral);
    return 1;
  }
  // A result whose rows are still unread shares the packet buffer with what is sent next.
  if (handle->status != QUARN_STATUS_READY) {
    set_quarn_error(handle, CERR_COMMANDS_OUT_OF_SYNC, kSqlstateGeneral);
    return 1;
  }
  if (static_cast<size_t>(length) + 1 > net->max_packet_size) {
    set_quarn_error(handle, CERR_PACKET_TOO_LARGE, kSqlstateGeneral);
    return 1;
  }
  if (s->vio != net->vio) hook_transport(s, net->vio);
  net_clear_error(handle);
  handle->info = nullptr;
  if (!frame_query(s, query, length)) {
    set_quarn_error(handle, CERR_OUT_OF_MEMORY, kSqlstateGeneral);
    return 1;
  }
  // The command is its own exchange; the reply being read (if any) keeps its numbers.
  const uint32_t pkt_nr = net->pkt_nr, compress_pkt_nr = net->compress_pkt_nr;
  net->pkt_nr = net->compress_pkt_nr = 0;
  int failed = net_real_write(net, s->out, s->out_length);
  net->pkt_nr = pkt_nr;
  net->compress_pkt_nr = compress_pkt_nr;
  if (failed) {
    // The replies held or still readable stay for their readers; this query is not queued.
    set_lost_connection_stage(handle, "sending a pipelined query");
    return 1;
  }
  s->pending++;
  return 0;
}

xo_bool pipeline_read_query_result(QUARN *handle) {
  PipelineState *s = find_by_handle(handle);
  if (s == nullptr) return 1;
  if (s->pending == 0 || handle->status != QUARN_STATUS_READY ||
      (handle->server_status & SERVER_STATUS_MORE_RESULTS) != 0) {
    set_quarn_error(handle, CERR_COMMANDS_OUT_OF_SYNC, kSqlstateGeneral);
    return 1;
  }
  s->pending--;
  handle->last_used_con = handle;
  net_clear_error(handle);
  handle->info = nullptr;
  handle->affected_rows = ~uint64_t(0);
  NET *net = &handle->net;
  if (net->vio == nullptr) {
    set_quarn_error(handle, CERR_SERVER_LOST, kSqlstateGeneral);
    return 1;
  }
  net->pkt_nr = net->compress_pkt_nr = 1;  // every reply starts its own exchange
  return methods_of(handle)->read_query_result(handle);
}

bool pipeline_refuses_command(QUARN *handle) {
  PipelineState *s = find_by_handle(handle);
  if (s == nullptr || (s->pending == 0 && !s->query_running)) return false;
  set_quarn_error(handle, CERR_COMMANDS_OUT_OF_SYNC, kSqlstateGeneral);
  return true;
}

void pipeline_forget(QUARN *handle) {
  PipelineState *found =
      table.take_if([handle](const PipelineState *s) { return s->handle == handle; });
  if (found == nullptr) return;
  unhook_transport(found);
  release(found);
}

}  // namespace quarn

extern "C" {

xo_socket quarn_get_socket(const QUARN *handle) {
  if (handle == nullptr || handle->net.vio == nullptr) return XO_INVALID_SOCKET;
  const VIO *vio = handle->net.vio;
  if (vio->type != VIO_TYPE_TCPIP && vio->type != VIO_TYPE_LOCAL_SOCKET &&
      vio->type != VIO_TYPE_TLS)
    return XO_INVALID_SOCKET;
  return vio->sock;
}

int quarn_pipeline_enter(QUARN *handle) {
  if (quarn::in_pipeline(handle)) return 0;
  if (handle->net.vio == nullptr) {
    set_quarn_error(handle, CERR_SERVER_GONE, quarn::kSqlstateGeneral);
    return 1;
  }
  PipelineState *s = quarn::pipeline_state(handle);
  if (handle->status != QUARN_STATUS_READY || (s != nullptr && s->query_running) ||
      (handle->server_status & SERVER_STATUS_MORE_RESULTS) != 0) {
    set_quarn_error(handle, CERR_COMMANDS_OUT_OF_SYNC, quarn::kSqlstateGeneral);
    return 1;
  }
  s = quarn::pipeline_state_attach(handle);
  if (s == nullptr) {
    set_quarn_error(handle, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
    return 1;
  }
  s->pipeline_mode = true;
  return 0;
}

int quarn_pipeline_exit(QUARN *handle) {
  PipelineState *s = find_by_handle(handle);
  if (s == nullptr || !s->pipeline_mode) return 0;
  if (s->pending != 0) {
    set_quarn_error(handle, CERR_COMMANDS_OUT_OF_SYNC, quarn::kSqlstateGeneral);
    return 1;
  }
  s->pipeline_mode = false;
  if (!has_held(s) && !s->query_running) quarn::pipeline_forget(handle);
  return 0;
}

uint32_t quarn_pipeline_pending(const QUARN *handle) {
  PipelineState *s = find_by_handle(handle);
  return s != nullptr && s->pipeline_mode ? s->pending : 0;
}

}  // extern "C"
