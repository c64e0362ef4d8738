// quarn_real_connect: defaults, transport choice, greeting, capability negotiation, TLS,
// authentication, compression, initial database and initial commands.
#include <cstdlib>
#include <cstring>

#include "client/client.h"
#include "client/connect_steps.h"
#include "client/handshake.h"
#include "client/startup.h"
#include "client/transport_connect.h"
#include "net/deadline.h"
#include "net/tls.h"
#include "net/packet.h"
#include "net/vio.h"

namespace quarn {
// When set, it replaces every transport choice in open_transport; a null result counts as a failed
// connect.
VIO *(*connect_transport_override)(QUARN *handle) = nullptr;
}

namespace {

using quarn::kSqlstateGeneral;

constexpr uint32_t kAlwaysRequested =
    CAP_LONG_PASSWORD | CAP_LONG_FLAG | CAP_PROTOCOL_41 | CAP_TRANSACTIONS | CAP_SECURE_CONNECTION;
using quarn::kHostInfoRoom;
using quarn::TlsPlan;
using Target = quarn::ConnectTarget;

bool is_set(const char *text) { return text != nullptr && *text != '\0'; }

// The wait of the pipe and shared-memory openings: what is left of the connect time-out (at
// least a millisecond, as 0 means the pipe's default wait, or no wait at all for shared memory).
uint32_t local_wait_ms(uint32_t connect_timeout, uint64_t deadline) {
  if (connect_timeout == 0) return 0;
  const int left = quarn::deadline_remaining_ms(deadline);
  return left > 0 ? static_cast<uint32_t>(left) : 1;
}

// Opens a transport: shared memory, then a named pipe, then TCP/IP, as the protocol option and
// the host allow. False with the handle's error set when none could be opened.
bool open_transport(QUARN *handle, Target *t, uint64_t deadline) {
  QUARN_OPTIONS &o = handle->options;
  const uint32_t protocol = o.protocol;
  if (quarn::connect_transport_override != nullptr) {
    if (t->host == nullptr) t->host = "localhost";
    format_text(t->host_info, kHostInfoRoom, CERR_TEXT(CERR_TCP_CONNECTION), t->host);
    t->pipe_name = nullptr;
    handle->net.vio = quarn::connect_transport_override(handle);
    if (handle->net.vio != nullptr) return true;
    set_quarn_extended_error(handle, CERR_HOST_CONNECT_ERROR, kSqlstateGeneral,
                             CERR_TEXT(CERR_HOST_CONNECT_ERROR), t->host, 0);
    return false;
  }
  if ((protocol == QUARN_PROTOCOL_DEFAULT || protocol == QUARN_PROTOCOL_MEMORY) &&
      (t->host == nullptr || strcmp(t->host, "localhost") == 0)) {
    if (quarn::connect_shared_memory(handle, local_wait_ms(o.connect_timeout, deadline)) == 0) {
      o.protocol = QUARN_PROTOCOL_MEMORY;
      t->host = o.shared_memory_base_name != nullptr ? o.shared_memory_base_name : "";
      t->pipe_name = nullptr;
      format_text(t->host_info, kHostInfoRoom, CERR_TEXT(CERR_SHM_CONNECTION), t->host);
      return true;
    }
    if (protocol == QUARN_PROTOCOL_MEMORY) return false;
    net_clear_error(handle);
  }
  const bool host_is_dot = t->host != nullptr && strcmp(t->host, ".") == 0;
  if (handle->net.vio == nullptr &&
      (protocol == QUARN_PROTOCOL_PIPE || host_is_dot ||
       (!have_tcpip && (t->pipe_name != nullptr || (t->host == nullptr && getenv("OS") != nullptr &&
                                                    strcmp(getenv("OS"), "Windows_NT") == 0))))) {
    if (quarn::connect_named_pipe(handle, local_wait_ms(o.connect_timeout, deadline), &t->host,
                                  &t->pipe_name) == 0) {
      format_text(t->host_info, kHostInfoRoom, CERR_TEXT(CERR_PIPE_CONNECTION),
                  t->pipe_name != nullptr ? t->pipe_name : "");
      return true;
    }
    if (protocol == QUARN_PROTOCOL_PIPE || host_is_dot ||
        (t->pipe_name != nullptr && strcmp(t->pipe_name, quarn::kDefaultPipeName) == 0))
      return false;
    net_clear_error(handle);
  }
  if (handle->net.vio == nullptr &&
      (protocol == QUARN_PROTOCOL_DEFAULT || protocol == QUARN_PROTOCOL_TCP)) {
    quarn::connect_tcp_host_info(t);
    return open_tcp_transport(handle, t->host, t->port, deadline) == 0;
  }
  if (handle->net.vio != nullptr) return true;
  set_quarn_error(handle, CERR_UNKNOWN_PROTOCOL, kSqlstateGeneral);
  return false;
}

// One block holding host_info, host, unix_socket and server_version; plus user and passwd.
bool store_connection_strings(QUARN *handle, const Target &t, const quarn::Greeting &g) {
  size_t info_length = strlen(t.host_info) + 1;
  size_t host_length = strlen(t.host) + 1;
  size_t pipe_length = t.pipe_name != nullptr ? strlen(t.pipe_name) + 1 : 1;
  size_t version_length = g.server_version_length + 1;
  // Only host_info owns the block; host, unix_socket and server_version point into it and must not
  // be freed on their own. With lengths 21, 10, 1 and 4, terminators included, the block has 36
  // bytes, host starts at 21, the pipe text at 31 and the version at 32.
  char *block = static_cast<char *>(
      xo_malloc(info_length + host_length + pipe_length + version_length, XO_WARN_ON_ERROR));
  handle->user = xo_strdup(t.user, XO_WARN_ON_ERROR);
  handle->passwd = xo_strdup(t.password, XO_WARN_ON_ERROR);
  // Checked once after all three allocations. user and passwd may stay set on failure;
  // quarn_real_connect releases them through close_free_connection_strings.
  if (block == nullptr || handle->user == nullptr || handle->passwd == nullptr) {
    xo_no_flags_free(block);
    set_quarn_error(handle, CERR_OUT_OF_MEMORY, kSqlstateGeneral);
    return false;
  }
  handle->host_info = block;
  memcpy(block, t.host_info, info_length);
  handle->host = block + info_length;
  memcpy(handle->host, t.host, host_length);
  char *pipe = handle->host + host_length;
  if (t.pipe_name != nullptr) {
    memcpy(pipe, t.pipe_name, pipe_length);
    handle->unix_socket = pipe;
  } else {
    *pipe = '\0';
    handle->unix_socket = nullptr;
  }
  handle->server_version = pipe + pipe_length;
  memcpy(handle->server_version, g.server_version, g.server_version_length);
  handle->server_version[g.server_version_length] = '\0';
  handle->port = t.port;
  return true;
}

// Runs the init commands, discarding their results. The connect's deadline bounds the sending
// of each command; the replies are the server's work on the application's commands, read under
// the read time-out as any command's are, so the time they take does not count against it.
bool run_init_commands(QUARN *handle, uint64_t deadline) {
  DYNAMIC_ARRAY *commands = handle->options.init_commands;
  if (commands == nullptr) return true;
  xo_bool saved_reconnect = handle->reconnect;
  handle->reconnect = 0;
  bool ok = true;
  char **texts = reinterpret_cast<char **>(commands->buffer);
  for (uint32_t i = 0; ok && i < commands->elements; ++i) {
    if (handle->net.vio != nullptr) vio_set_deadline(handle->net.vio, deadline);
    if (quarn_send_query(handle, texts[i], static_cast<uint32_t>(strlen(texts[i]))) != 0) {
      ok = false;
      break;
    }
    const int left = quarn::deadline_remaining_ms(deadline);
    if (handle->net.vio != nullptr) vio_set_deadline(handle->net.vio, 0);
    if (quarn::methods_of(handle)->read_query_result(handle) != 0) {
      ok = false;
      break;
    }
    for (;;) {
      if (handle->fields != nullptr) {
        QUARN_RES *result = quarn::methods_of(handle)->use_result(handle);
        if (result == nullptr) {
          ok = false;
          break;
        }
        quarn_free_result(result);
      }
      int next = quarn_next_result(handle);
      if (next > 0) ok = false;
      if (next != 0) break;
    }
    if (deadline != 0) deadline = quarn::monotonic_ms() + static_cast<uint64_t>(left);
  }
  handle->reconnect = saved_reconnect;
  return ok;
}

TlsPlan plan_tls(const QUARN_OPTIONS &o, uint32_t flags) {
  const unsigned mode =
      o.ssl_mode == QUARN_SSL_MODE_DEFAULT ? unsigned{QUARN_SSL_MODE_PREFERRED} : o.ssl_mode;
  const bool verify_option = (flags & CAP_SSL_VERIFY_SERVER_CERT) != 0;
  TlsPlan plan;
  plan.refused = mode == QUARN_SSL_MODE_DISABLED && verify_option;
  plan.required = mode >= QUARN_SSL_MODE_REQUIRED || verify_option;
  plan.wanted = mode != QUARN_SSL_MODE_DISABLED && (plan.required || o.use_ssl);
  plan.verify_chain =
      mode >= QUARN_SSL_MODE_VERIFY_CA || o.ssl_ca != nullptr || o.ssl_capath != nullptr;
  plan.verify_host = mode == QUARN_SSL_MODE_VERIFY_IDENTITY || verify_option;
  return plan;
}

// The switch to TLS after the TLS request was sent; false with 2026 set.
bool start_tls(QUARN *handle, const TlsPlan &plan) {
  QUARN_OPTIONS &o = handle->options;
  quarn::TlsSettings settings = {o.ssl_key,    o.ssl_cert,   o.ssl_ca,
                                 o.ssl_capath, o.ssl_cipher, plan.verify_chain};
  TLS_CONNECTOR *connector = quarn::tls_connector_new(settings);
  if (connector != nullptr) {
    // A connector of an earlier attempt (remembered options) gives way to the new one.
    free_tls_connector(static_cast<TLS_CONNECTOR *>(handle->connector_fd));
    handle->connector_fd = connector;
  }
  if (connector == nullptr ||
      tls_connect(connector, handle->net.vio) != 0 ||  // within the connect's deadline
      (plan.verify_host && tls_verify_server_cert(handle->net.vio, handle->host) != 0)) {
    set_quarn_error(handle, CERR_SSL_CONNECTION_ERROR, kSqlstateGeneral);
    return false;
  }
  return true;
}

// The user name sent when none is given.
const char *default_user_name() {
  const char *user = getenv("USER");
  return user != nullptr ? user : "ODBC";
}

// Authentication (with the switch to TLS), the old-scramble answer and compression; false with
// the error set.
bool authenticate(QUARN *handle, const Target &t, uint32_t flags, const TlsPlan &tls,
                  bool *db_sent) {
  unsigned char packet[quarn::kAuthPacketRoom];
  size_t fixed = 0;
  size_t length = quarn::connect_build_auth(handle, t, flags, packet, &fixed, db_sent);
  if (length == 0) return false;
  if ((flags & CAP_SSL) != 0) {
    if (!quarn::connect_write(handle, packet, fixed, "sending connection information to server"))
      return false;
    if (!start_tls(handle, tls)) return false;
  }
  if (!quarn::connect_write(handle, packet, length, "sending authentication information"))
    return false;
  uint32_t reply = quarn::connect_read(handle, "reading authorization packet");
  if (reply == packet_error) return false;
  if (quarn::connect_wants_old_scramble(handle, reply)) {
    if (!quarn::connect_send_old_scramble(handle, t.password)) return false;
    if (quarn::connect_read(handle, "reading final connect information") == packet_error)
      return false;
  }
  quarn::connect_authenticated(handle, flags);
  return true;
}

// The connect time-out bounds every step below with one deadline, however many reads and
// writes a step takes; the read and write time-outs still end a single wait that is longer.
bool connect_steps(QUARN *handle, Target *t, uint32_t caller_flags) {
  QUARN_OPTIONS &o = handle->options;
  const uint64_t deadline = quarn::deadline_after_seconds(o.connect_timeout);
  if (!open_transport(handle, t, deadline)) return false;
  if (!quarn::connect_setup_transport(handle, deadline)) return false;

  if (o.connect_timeout != 0 && vio_poll_read(handle->net.vio, o.connect_timeout)) {
    quarn::set_lost_connection_stage(handle, "waiting for initial communication packet");
    return false;
  }
  uint32_t length = quarn::connect_read(handle, "reading initial communication packet");
  if (length == packet_error) return false;
  if (!quarn::connect_take_greeting(handle, *t, length)) return false;

  const TlsPlan tls = quarn::connect_tls_plan(handle, caller_flags);
  uint32_t flags = 0;
  if (!quarn::connect_negotiate(handle, *t, caller_flags, tls, &flags)) return false;

  bool db_sent = false;
  if (!authenticate(handle, *t, flags, tls, &db_sent)) return false;

  if (t->db != nullptr && !db_sent && quarn_select_db(handle, t->db) != 0) {
    if (handle->net.last_errno == CERR_SERVER_LOST)
      quarn::set_lost_connection_stage(handle, quarn::kStageInitialDatabase);
    return false;
  }
  if (!run_init_commands(handle, deadline)) return false;
  return quarn::connect_finish(handle);
}

}  // namespace

namespace quarn {

void connect_prepare(QUARN *handle, ConnectTarget *t, const char *host, const char *user,
                     const char *password, const char *db, uint32_t port, const char *pipe_name) {
  QUARN_OPTIONS &o = handle->options;
  handle->methods = &client_methods;
  handle->net.vio = nullptr;
  handle->client_flag = 0;

  if (o.option_file != nullptr || o.option_group != nullptr) {
    read_default_options(&o, o.option_file != nullptr ? o.option_file : "xo", o.option_group);
    xo_no_flags_free(o.option_file);
    xo_no_flags_free(o.option_group);
    o.option_file = o.option_group = nullptr;
  }

  t->host = is_set(host) ? host : o.host;
  t->user = is_set(user) ? user : (o.user != nullptr ? o.user : "");
  t->password = password;
  if (t->password == nullptr) t->password = o.password;
  if (t->password == nullptr) t->password = getenv("QUARN_PWD");
  if (t->password == nullptr) t->password = "";
  t->db = is_set(db) ? db : o.db;
  t->port = port != 0 ? port : o.port;
  t->pipe_name = pipe_name != nullptr ? pipe_name : o.unix_socket;
  t->host_info[0] = '\0';
  handle->server_status = SERVER_STATUS_AUTOCOMMIT;
}

TlsPlan connect_tls_plan(QUARN *handle, uint32_t caller_flags) {
  QUARN_OPTIONS &o = handle->options;
  if (o.ssl_key != nullptr || o.ssl_cert != nullptr || o.ssl_ca != nullptr ||
      o.ssl_capath != nullptr || o.ssl_cipher != nullptr)
    o.use_ssl = 1;
  return plan_tls(o, caller_flags | o.client_flag);
}

void connect_tcp_host_info(ConnectTarget *t) {
  if (t->host == nullptr) t->host = "localhost";
  format_text(t->host_info, kHostInfoRoom, CERR_TEXT(CERR_TCP_CONNECTION), t->host);
  t->pipe_name = nullptr;
}

bool connect_setup_transport(QUARN *handle, uint64_t deadline) {
  QUARN_OPTIONS &o = handle->options;
  NET *net = &handle->net;
  VIO *vio = net->vio;
  if (net_init(net, vio)) {
    vio->vio_free(vio);
    net->vio = nullptr;
    set_quarn_error(handle, CERR_OUT_OF_MEMORY, kSqlstateGeneral);
    return false;
  }
  vio->vio_set_keepalive(vio, 1);
  if (o.read_timeout != 0) net_set_read_timeout(net, o.read_timeout);
  if (o.write_timeout != 0) net_set_write_timeout(net, o.write_timeout);
  if (o.max_allowed_packet != 0) net->max_packet_size = o.max_allowed_packet;
  handle->protocol_version = 10;
  vio_set_deadline(vio, deadline);
  return true;
}

uint32_t connect_read(QUARN *handle, const char *stage) {
  uint32_t length = cli_safe_read(handle);
  if (length == packet_error && handle->net.last_errno == CERR_SERVER_LOST)
    set_lost_connection_stage(handle, stage);
  return length;
}

bool connect_write(QUARN *handle, const unsigned char *packet, size_t length, const char *stage) {
  if (net_write(&handle->net, packet, length) || net_flush(&handle->net)) {
    set_lost_connection_stage(handle, stage);
    return false;
  }
  return true;
}

bool connect_take_greeting(QUARN *handle, const ConnectTarget &t, uint32_t length) {
  Greeting greeting;
  uint32_t problem = parse_greeting(handle->net.read_pos, length, &greeting);
  handle->protocol_version = greeting.protocol_version;
  if (problem == CERR_VERSION_MISMATCH) {
    set_quarn_extended_error(handle, CERR_VERSION_MISMATCH, kSqlstateGeneral,
                             CERR_TEXT(CERR_VERSION_MISMATCH), int(greeting.protocol_version), 10);
    return false;
  }
  if (problem != 0) {
    set_quarn_error(handle, problem, kSqlstateGeneral);
    return false;
  }
  handle->thread_id = greeting.thread_id;
  memcpy(handle->scramble, greeting.scramble, sizeof(handle->scramble));
  handle->server_capabilities = greeting.capabilities;
  if (greeting.has_language_and_status) {
    handle->server_language = greeting.language;
    handle->server_status = greeting.status;
  }
  if (handle->options.secure_auth && is_set(t.password) &&
      (handle->server_capabilities & CAP_SECURE_CONNECTION) == 0) {
    set_quarn_error(handle, CERR_SECURE_AUTH, kSqlstateGeneral);
    return false;
  }
  if (init_character_set(handle) != 0) return false;
  return store_connection_strings(handle, t, greeting);
}

bool connect_negotiate(QUARN *handle, const ConnectTarget &t, uint32_t caller_flags,
                       const TlsPlan &tls, uint32_t *flags_out) {
  uint32_t flags = caller_flags | handle->options.client_flag | kAlwaysRequested;
  if ((flags & CAP_MULTI_STATEMENTS) != 0) flags |= CAP_MULTI_RESULTS;
  if (tls.wanted) flags |= CAP_SSL;
  if (t.db != nullptr) flags |= CAP_CONNECT_WITH_DB;
  flags &= ~((CAP_COMPRESS | CAP_PROTOCOL_41 | CAP_SSL) & ~handle->server_capabilities);
  // TLS that was asked for firmly is never dropped: a server that does not offer it gets no
  // credentials.
  if (tls.refused || (tls.required && (flags & CAP_SSL) == 0)) {
    set_quarn_error(handle, CERR_SSL_CONNECTION_ERROR, kSqlstateGeneral);
    return false;
  }
  *flags_out = flags;
  return true;
}

size_t connect_build_auth(QUARN *handle, const ConnectTarget &t, uint32_t flags,
                          unsigned char *packet, size_t *fixed_out, bool *db_sent) {
  uint32_t charset_number = handle->charset != nullptr ? handle->charset->number : 8;
  size_t fixed = build_auth_fixed_part(packet, flags, handle->net.max_packet_size, charset_number);
  handle->client_flag = flags;
  *fixed_out = fixed;
  const bool secure = (handle->server_capabilities & CAP_SECURE_CONNECTION) != 0;
  unsigned char *end =
      append_name(packet + fixed, is_set(t.user) ? t.user : default_user_name(), kMaxUserName);
  end = append_password_part(end, handle->scramble, t.password, secure);
  if (t.db != nullptr && (handle->server_capabilities & CAP_CONNECT_WITH_DB) != 0) {
    end = append_name(end, t.db, kMaxDatabaseName);
    handle->db = xo_strdup(t.db, XO_WARN_ON_ERROR);
    if (handle->db == nullptr) {
      set_quarn_error(handle, CERR_OUT_OF_MEMORY, kSqlstateGeneral);
      return 0;
    }
    *db_sent = true;
  }
  return static_cast<size_t>(end - packet);
}

bool connect_wants_old_scramble(QUARN *handle, uint32_t length) {
  return length == 1 && handle->net.read_pos[0] == 254 &&
         (handle->server_capabilities & CAP_SECURE_CONNECTION) != 0;
}

bool connect_send_old_scramble(QUARN *handle, const char *password) {
  char answer[9];
  scramble_old(answer, handle->scramble, password);
  return connect_write(handle, reinterpret_cast<unsigned char *>(answer), 9,
                       "sending password information");
}

void connect_authenticated(QUARN *handle, uint32_t flags) {
  if ((flags & CAP_COMPRESS) != 0) handle->net.compress = 1;
}

bool connect_database_selected(QUARN *handle, const char *db) {
  char *copy = xo_strdup(db, XO_WARN_ON_ERROR);
  xo_no_flags_free(handle->db);
  handle->db = copy;
  return true;
}

bool connect_run_init_commands(QUARN *handle, uint64_t deadline) {
  return run_init_commands(handle, deadline);
}

bool connect_finish(QUARN *handle) {
  // Commands after the connect keep only their read and write time-outs.
  if (handle->net.vio != nullptr) vio_set_deadline(handle->net.vio, 0);
  if (handle->options.rpl_probe && quarn_rpl_probe(handle)) return false;
  return true;
}

void connect_fail(QUARN *handle, uint32_t caller_flags) {
  end_server(handle);
  close_free_connection_strings(handle);
  if ((caller_flags & CAP_REMEMBER_OPTIONS) == 0) close_free_options(handle);
}

}  // namespace quarn

extern "C" {

QUARN *quarn_real_connect(QUARN *handle, const char *host, const char *user, const char *password,
                          const char *db, uint32_t port, const char *pipe_name, uint32_t flags) {
  Target t;
  quarn::connect_prepare(handle, &t, host, user, password, db, port, pipe_name);
  if (connect_steps(handle, &t, flags)) return handle;
  quarn::connect_fail(handle, flags);
  return nullptr;
}

int quarn_select_db(QUARN *handle, const char *db) {
  int result = simple_command(handle, CMD_INIT_DB, reinterpret_cast<const unsigned char *>(db),
                              static_cast<uint32_t>(strlen(db)), 0);
  if (result != 0) return result;
  quarn::connect_database_selected(handle, db);
  return 0;
}

}  // extern "C"
