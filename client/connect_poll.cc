// The polled connect: quarn_real_connect's steps run one at a time, each once the packet it reads
// lies whole in the transport's read-ahead buffer, so that no call waits for the server.
//
// The state of a connect in progress lives in a side table of the library keyed by the handle,
// so the QUARN record keeps its published layout. The bytes of a step's packet are received
// without waiting into the transport's own read-ahead buffer; the ordinary packet reader then
// takes the packet from there, so every step is exactly the blocking connect's.
#include "client/connect_poll.h"
#include "client/handle_table.h"

#include <atomic>
#include <cstring>

#include "client/client.h"
#include "client/connect_steps.h"
#include "client/startup.h"
#include "client/transport_connect.h"
#include "net/deadline.h"
#include "net/tcp.h"
#include "net/vio.h"
#include "platform/platform.h"
#include "platform/sockets.h"

namespace pf = quarn::platform;
using quarn::kSqlstateGeneral;

namespace {

enum class Step { kTcpConnect, kGreeting, kAuthReply, kOldScrambleReply, kDatabaseReply };

struct ConnectPoll {
  ConnectPoll *next;
  QUARN *handle;
  Step step;
  quarn::ConnectTarget target;  // its strings are the copies below (the caller's may go away)
  char *host, *user, *password, *db;
  uint32_t caller_flags;
  uint32_t flags;  // negotiated with the server
  uint64_t deadline;
  pf::AddressList addresses;
  int address_index;
  bool db_sent;
};

// ------------------------------------------------------------------ side table
// quarn_close of a handle that never used the polled connect looks only at the table's count.
constinit quarn::HandleTable<ConnectPoll> table;

ConnectPoll *find_state(const QUARN *handle) { return table.find(handle); }

void add_state(ConnectPoll *s) { table.add(s); }

void free_state(ConnectPoll *s) {
  table.take_if([s](const ConnectPoll *r) { return r == s; });
  xo_no_flags_free(s->host);
  xo_no_flags_free(s->user);
  quarn::free_secret(s->password);
  xo_no_flags_free(s->db);
  xo_no_flags_free(s);
}

// A copy of text (null stays null); false when memory runs out.
bool copy_text(const char *text, char **to) {
  *to = nullptr;
  if (text == nullptr) return true;
  *to = xo_strdup(text, XO_WARN_ON_ERROR);
  return *to != nullptr;
}

// ------------------------------------------------------------------ reading without waiting
// True when a whole packet (a compressed one once compression is on) lies in the read-ahead
// buffer, or a packet larger than the buffer fills it (the reader then reads the rest).
bool packet_buffered(const VIO *vio, bool compressed) {
  const size_t have = static_cast<size_t>(vio->read_end - vio->read_pos);
  const size_t header = compressed ? 7 : 4;
  if (have < header) return false;
  const size_t length = quarn::read_le24(vio->read_pos);
  return have >= header + length ||
         (vio->read_pos == vio->read_buffer && have >= VIO_READ_BUFFER_SIZE);
}

// Receives what the socket holds into the read-ahead buffer without waiting. True when the
// next packet can be read without waiting: it is buffered whole, or the stream ended or failed
// (the reader then reports that as the blocking connect does).
bool next_packet_ready(QUARN *handle) {
  VIO *vio = handle->net.vio;
  const bool compressed = handle->net.compress != 0;
  vio_restore_held_byte(vio);
  if (vio->read_buffer == nullptr) return true;  // only buffered transports are made here
  for (;;) {
    if (packet_buffered(vio, compressed)) return true;
    if (vio->read_pos == vio->read_end) {
      vio->read_pos = vio->read_end = vio->read_buffer;
    } else if (vio->read_pos > vio->read_buffer) {
      const size_t have = static_cast<size_t>(vio->read_end - vio->read_pos);
      memmove(vio->read_buffer, vio->read_pos, have);
      vio->read_pos = vio->read_buffer;
      vio->read_end = vio->read_buffer + have;
    }
    const int readable = pf::socket_poll_readable(vio->sock, 0);
    if (readable == 0) return false;
    if (readable < 0) return true;
    const size_t room =
        static_cast<size_t>(vio->read_buffer + VIO_READ_BUFFER_SIZE - vio->read_end);
    const ptrdiff_t got = pf::socket_recv(vio->sock, vio->read_end, room);
    if (got <= 0) return true;
    vio->read_end += got;
  }
}

// The stage text of a step that reads, as the blocking connect names it.
const char *stage_of(Step step) {
  switch (step) {
    case Step::kGreeting:
      return "reading initial communication packet";
    case Step::kAuthReply:
      return "reading authorization packet";
    case Step::kOldScrambleReply:
      return "reading final connect information";
    case Step::kDatabaseReply:
      return quarn::kStageInitialDatabase;
    case Step::kTcpConnect:
      break;
  }
  return "";
}

bool deadline_passed(const ConnectPoll *s) {
  return quarn::deadline_remaining_ms(s->deadline) == 0;
}

// ------------------------------------------------------------------ the steps
// Starts connecting to the addresses from address_index on until one connects or is under way.
int start_tcp_attempts(ConnectPoll *s) {
  VIO *vio = s->handle->net.vio;
  for (; s->address_index < s->addresses.count; ++s->address_index) {
    const int started = quarn::start_tcp_attempt(vio, s->addresses, s->address_index);
    if (started == 1) return QUARN_POLL_WRITE;
    if (started == 0) return QUARN_POLL_OK;
    if (started == -2) break;
  }
  set_tcp_transport_error(s->handle, CERR_HOST_CONNECT_ERROR, s->target.host,
                          pf::socket_last_error());
  return QUARN_POLL_FAILED;
}

// The TCP connect under way: OK once connected, WRITE while it runs, FAILED when every address
// refused or the deadline passed.
int tcp_connect_step(ConnectPoll *s) {
  VIO *vio = s->handle->net.vio;
  // Nothing has happened yet (neither connected nor failed, in any set the system reports a
  // failed connect in): still connecting. Asked apart from the connect's result, so that a
  // connect the system itself gave up on (its own time-out) fails over to the next address
  // instead of counting as still under way.
  if (pf::socket_wait_either(vio->sock, 0) == 0) {
    if (!deadline_passed(s)) return QUARN_POLL_WRITE;
    pf::socket_set_timed_out();
    set_tcp_transport_error(s->handle, CERR_HOST_CONNECT_ERROR, s->target.host,
                            pf::socket_last_error());
    return QUARN_POLL_FAILED;
  }
  if (pf::socket_connect_finish(vio->sock, 0) == 0) return QUARN_POLL_OK;
  const int error = pf::socket_last_error();
  ++s->address_index;
  if (deadline_passed(s)) {
    set_tcp_transport_error(s->handle, CERR_HOST_CONNECT_ERROR, s->target.host, error);
    return QUARN_POLL_FAILED;
  }
  return start_tcp_attempts(s);
}

// After the authentication was accepted: the database (when it did not go with it), else the
// rest of the connect.
int after_authentication(ConnectPoll *s) {
  QUARN *handle = s->handle;
  quarn::connect_authenticated(handle, s->flags);
  if (s->target.db != nullptr && !s->db_sent) {
    if (simple_command(handle, CMD_INIT_DB, reinterpret_cast<const unsigned char *>(s->target.db),
                       static_cast<uint32_t>(strlen(s->target.db)), 1) != 0) {
      if (handle->net.last_errno == CERR_SERVER_LOST)
        quarn::set_lost_connection_stage(handle, quarn::kStageInitialDatabase);
      return QUARN_POLL_FAILED;
    }
    s->step = Step::kDatabaseReply;
    return QUARN_POLL_READ;
  }
  if (!quarn::connect_run_init_commands(handle, s->deadline)) return QUARN_POLL_FAILED;
  return quarn::connect_finish(handle) ? QUARN_POLL_OK : QUARN_POLL_FAILED;
}

// Takes the packet the current step waits for (it is buffered) and goes on.
int take_packet(ConnectPoll *s) {
  QUARN *handle = s->handle;
  const uint32_t length = quarn::connect_read(handle, stage_of(s->step));
  if (length == packet_error) return QUARN_POLL_FAILED;
  switch (s->step) {
    case Step::kGreeting: {
      if (!quarn::connect_take_greeting(handle, s->target, length)) return QUARN_POLL_FAILED;
      const quarn::TlsPlan tls = quarn::connect_tls_plan(handle, s->caller_flags);
      if (!quarn::connect_negotiate(handle, s->target, s->caller_flags, tls, &s->flags))
        return QUARN_POLL_FAILED;
      unsigned char packet[quarn::kAuthPacketRoom];
      size_t fixed = 0;
      const size_t size =
          quarn::connect_build_auth(handle, s->target, s->flags, packet, &fixed, &s->db_sent);
      if (size == 0) return QUARN_POLL_FAILED;
      // The packets of the handshake are small: a fresh socket's buffer takes them at once.
      if (!quarn::connect_write(handle, packet, size, "sending authentication information"))
        return QUARN_POLL_FAILED;
      s->step = Step::kAuthReply;
      return QUARN_POLL_READ;
    }
    case Step::kAuthReply:
      if (quarn::connect_wants_old_scramble(handle, length)) {
        if (!quarn::connect_send_old_scramble(handle, s->target.password)) return QUARN_POLL_FAILED;
        s->step = Step::kOldScrambleReply;
        return QUARN_POLL_READ;
      }
      return after_authentication(s);
    case Step::kOldScrambleReply:
      return after_authentication(s);
    case Step::kDatabaseReply:
      handle->packet_length = length;
      quarn::connect_database_selected(handle, s->target.db);
      if (!quarn::connect_run_init_commands(handle, s->deadline)) return QUARN_POLL_FAILED;
      return quarn::connect_finish(handle) ? QUARN_POLL_OK : QUARN_POLL_FAILED;
    case Step::kTcpConnect:
      break;
  }
  return QUARN_POLL_FAILED;
}

// Runs the steps as far as the data at hand allows.
int advance(ConnectPoll *s) {
  QUARN *handle = s->handle;
  if (s->step == Step::kTcpConnect) {
    const int r = tcp_connect_step(s);
    if (r != QUARN_POLL_OK) return r;
    if (!quarn::connect_setup_transport(handle, s->deadline)) return QUARN_POLL_FAILED;
    s->step = Step::kGreeting;
  }
  for (;;) {
    if (!next_packet_ready(handle)) {
      if (!deadline_passed(s)) return QUARN_POLL_READ;
      pf::socket_set_timed_out();
      quarn::set_lost_connection_stage(handle, stage_of(s->step));
      return QUARN_POLL_FAILED;
    }
    const int r = take_packet(s);
    if (r != QUARN_POLL_READ) return r;
  }
}

// The end of a polled connect: its state goes; a failed one leaves the handle as a failed
// quarn_real_connect does.
int conclude(ConnectPoll *s, int result) {
  if (result == QUARN_POLL_OK || result == QUARN_POLL_FAILED) {
    QUARN *handle = s->handle;
    const uint32_t caller_flags = s->caller_flags;
    free_state(s);
    if (result == QUARN_POLL_FAILED) quarn::connect_fail(handle, caller_flags);
  }
  return result;
}

int fail_start(QUARN *handle, uint32_t code, uint32_t caller_flags) {
  if (code != 0) set_quarn_error(handle, code, kSqlstateGeneral);
  quarn::connect_fail(handle, caller_flags);
  return QUARN_POLL_FAILED;
}

}  // namespace

namespace quarn {

void connect_poll_forget(QUARN *handle) {
  ConnectPoll *s = find_state(handle);
  if (s == nullptr) return;
  free_state(s);
  // A connect that did not end has no session to quit.
  end_server(handle);
}

}  // namespace quarn

extern "C" {

int quarn_connect_start(QUARN *handle, const char *host, const char *user, const char *passwd,
                        const char *db, uint32_t port, const char *unix_socket,
                        uint32_t client_flag) {
  quarn::connect_poll_forget(handle);
  quarn::ConnectTarget t;
  quarn::connect_prepare(handle, &t, host, user, passwd, db, port, unix_socket);
  const QUARN_OPTIONS &o = handle->options;
  if (o.protocol == QUARN_PROTOCOL_PIPE || o.protocol == QUARN_PROTOCOL_MEMORY ||
      (t.host != nullptr && strcmp(t.host, ".") == 0))
    return fail_start(handle, CERR_POLL_NEEDS_TCP, client_flag);
  if (quarn::connect_tls_plan(handle, client_flag).wanted)
    return fail_start(handle, CERR_POLL_NO_TLS, client_flag);

  ConnectPoll *s = static_cast<ConnectPoll *>(xo_malloc(sizeof(ConnectPoll), XO_ZERO_FILL));
  if (s == nullptr) return fail_start(handle, CERR_OUT_OF_MEMORY, client_flag);
  s->handle = handle;
  s->step = Step::kTcpConnect;
  s->caller_flags = client_flag;
  s->target = t;
  s->target.pipe_name = nullptr;
  if (!copy_text(t.host, &s->host) || !copy_text(t.user, &s->user) ||
      !copy_text(t.password, &s->password) || !copy_text(t.db, &s->db)) {
    add_state(s);
    free_state(s);
    return fail_start(handle, CERR_OUT_OF_MEMORY, client_flag);
  }
  s->target.host = s->host;
  s->target.user = s->user;
  s->target.password = s->password;
  s->target.db = s->db;
  quarn::connect_tcp_host_info(&s->target);
  s->deadline = quarn::deadline_after_seconds(o.connect_timeout);
  add_state(s);

  uint32_t tcp_port = t.port != 0 ? t.port : default_port;
  VIO *vio = nullptr;
  int system_error = 0;
  const uint32_t code =
      quarn::prepare_tcp_transport(s->target.host, tcp_port, &vio, &s->addresses, &system_error);
  // Stored at once, so that the handle's clean-up frees it also when connecting failed.
  handle->net.vio = vio;
  if (code != 0) {
    set_tcp_transport_error(handle, code, s->target.host, system_error);
    return conclude(s, QUARN_POLL_FAILED);
  }
  const int started = start_tcp_attempts(s);
  if (started != QUARN_POLL_OK) return conclude(s, started);
  return conclude(s, advance(s));
}

int quarn_connect_poll(QUARN *handle) {
  ConnectPoll *s = find_state(handle);
  if (s == nullptr) {
    set_quarn_error(handle, CERR_COMMANDS_OUT_OF_SYNC, kSqlstateGeneral);
    return QUARN_POLL_FAILED;
  }
  return conclude(s, advance(s));
}

}  // extern "C"
