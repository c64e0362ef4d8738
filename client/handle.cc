// Creating and releasing a connection handle: quarn_init, quarn_close and the clean-up routines
// shared by connect, reconnect and the command exchange.
#include <cerrno>
#include <cstring>

#include "charsets/registry.h"
#include "client/client.h"
#include "client/connect_poll.h"
#include "client/pipeline.h"
#include "client/startup.h"
#include "net/packet.h"
#include "net/tls.h"
#include "platform/sockets.h"

namespace {

// The built-in shared-memory base name, in writable storage as the option's type asks; a
// replaced name is owned, this one never is.
template <size_t N>
struct TextCopy {
  explicit constexpr TextCopy(const char (&from)[N]) {
    for (size_t i = 0; i < N; ++i) text[i] = from[i];
  }
  char text[N] = {};
};
TextCopy default_shm_base_name_copy(quarn::kDefaultSharedMemoryBaseName);
char *const default_shm_base_name = default_shm_base_name_copy.text;

void free_text(char *&text) {
  xo_no_flags_free(text);
  text = nullptr;
}

}  // namespace

namespace quarn {

void free_secret(char *text) {
  if (text == nullptr) return;
  // volatile: the wipe must not be optimised away because the block is freed right after.
  for (volatile char *p = text; *p != '\0'; ++p) *p = '\0';
  xo_no_flags_free(text);
}

bool is_default_shm_base_name(const char *name) { return name == default_shm_base_name; }
char *default_shm_base_name_text() { return default_shm_base_name; }

}  // namespace quarn

extern "C" {

QUARN *quarn_init(QUARN *handle) {
  if (quarn_server_init(0, nullptr, nullptr) != 0) return nullptr;
  if (handle == nullptr) {
    handle = static_cast<QUARN *>(xo_malloc(sizeof(QUARN), XO_WARN_ON_ERROR | XO_ZERO_FILL));
    if (handle == nullptr) {
      set_quarn_error(nullptr, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
      return nullptr;
    }
    handle->free_me = 1;
  } else {
    memset(handle, 0, sizeof(QUARN));
  }
  init_root(&handle->field_alloc, 8192, 0);
  handle->options.connect_timeout = 20;
  handle->master = handle;
  handle->next_slave = handle;
  handle->last_used_con = handle;
  handle->charset = default_charset;
  memcpy(handle->net.sqlstate, quarn::kSqlstateNone, sizeof(quarn::kSqlstateNone));
  // Local uploads stay off until the application asks for them: with them on, any server
  // could ask for any file the client can read.
  handle->rpl_pivot = 1;
  handle->options.methods_to_use = QUARN_OPT_METHOD_16;
  handle->options.report_data_truncation = 1;
  handle->options.shared_memory_base_name = default_shm_base_name;
  handle->reconnect = 0;
  return handle;
}

void free_old_query(QUARN *handle) {
  // The arena is released even without fields, so that metadata left by a failed unpacking is
  // not leaked.
  free_root(&handle->field_alloc, 0);
  init_root(&handle->field_alloc, 8192, 0);
  handle->fields = nullptr;
  handle->field_count = 0;
  handle->warning_count = 0;
  handle->info = nullptr;
}

void end_server(QUARN *handle) {
  // Closing must not replace the system error of the failure that brought us here.
  int saved_errno = errno;
  int saved_socket_error = quarn::platform::socket_last_error();
  if (handle->net.vio != nullptr) {
    VIO *vio = handle->net.vio;
    vio->vio_free(vio);
    handle->net.vio = nullptr;
    handle->stmts = prune_statements(handle->stmts);
  }
  net_end(&handle->net);
  free_old_query(handle);
  errno = saved_errno;
  quarn::platform::socket_set_last_error(saved_socket_error);
}

void free_tls_settings(QUARN *handle) {
  QUARN_OPTIONS &o = handle->options;
  free_text(o.ssl_key);
  free_text(o.ssl_cert);
  free_text(o.ssl_ca);
  free_text(o.ssl_capath);
  free_text(o.ssl_cipher);
  if (handle->connector_fd != nullptr) {
    free_tls_connector(static_cast<TLS_CONNECTOR *>(handle->connector_fd));
    handle->connector_fd = nullptr;
  }
  o.use_ssl = 0;
}

void close_free_options(QUARN *handle) {
  QUARN_OPTIONS &o = handle->options;
  free_text(o.user);
  free_text(o.host);
  quarn::free_secret(o.password);
  o.password = nullptr;
  free_text(o.unix_socket);
  free_text(o.db);
  free_text(o.option_file);
  free_text(o.option_group);
  free_text(o.charset_dir);
  free_text(o.charset_name);
  free_text(o.client_string);
  if (o.init_commands != nullptr) {
    char **texts = reinterpret_cast<char **>(o.init_commands->buffer);
    for (uint32_t i = 0; i < o.init_commands->elements; ++i) xo_no_flags_free(texts[i]);
    delete_dynamic(o.init_commands);
    xo_no_flags_free(o.init_commands);
  }
  free_tls_settings(handle);
  if (!quarn::is_default_shm_base_name(o.shared_memory_base_name))
    xo_no_flags_free(o.shared_memory_base_name);
  memset(&o, 0, sizeof(o));
}

void close_free_connection_strings(QUARN *handle) {
  free_text(handle->host_info);
  handle->host = nullptr;
  handle->unix_socket = nullptr;
  handle->server_version = nullptr;
  free_text(handle->user);
  quarn::free_secret(handle->passwd);
  handle->passwd = nullptr;
  free_text(handle->db);
}

void quarn_close(QUARN *handle) {
  if (handle == nullptr) return;
  quarn::connect_poll_forget(handle);
  quarn::pipeline_forget(handle);
  if (handle->net.vio != nullptr) {
    free_old_query(handle);
    handle->status = QUARN_STATUS_READY;
    handle->server_status &= ~SERVER_STATUS_MORE_RESULTS;  // the quit goes out even mid-batch
    handle->reconnect = 0;
    simple_command(handle, CMD_QUIT, nullptr, 0, 1);
    end_server(handle);
  }
  close_free_options(handle);
  close_free_connection_strings(handle);
  detach_statements(handle->stmts, "quarn_close");
  handle->stmts = nullptr;
  if (handle->rpl_pivot) {
    QUARN *member = handle->next_slave;
    while (member != nullptr && member != handle) {
      QUARN *next = member->next_slave;
      quarn_close(member);
      member = next;
    }
    handle->next_slave = handle;
    handle->rpl_pivot = 0;
  }
  if (handle->master != handle && handle->master != nullptr) {
    QUARN *master = handle->master;
    handle->master = handle;
    quarn_close(master);
  }
  free_root(&handle->field_alloc, 0);
  if (handle->free_me) xo_no_flags_free(handle);
}

}  // extern "C"
