// Start-up and shut-down of the library (quarn_server_init, quarn_server_end): the runtime
// when the application has not started it, the client error messages, and the default port
// and pipe name.
#include "client/startup.h"

#include <string.h>

#include "charsets/registry.h"
#include "net/tls.h"
#include "platform/platform.h"
#include "quarn.h"
#include "runtime/runtime.h"

namespace qp = quarn::platform;

namespace {

constexpr size_t kPipeNameSize = 1024;  // pipe paths are cut at 1023 characters anyway

char default_socket_storage[kPipeNameSize];

// Start-up runs once however many threads arrive together; one that fails leaves the guard
// unrun, so a later call tries again. Shut-down re-arms it.
qp::RunOnce client_start_once;

// A TCP port in decimal (1 to 65535, blanks around it allowed); 0 when the text is not one.
uint32_t parse_port(const char *text) {
  while (*text == ' ') ++text;
  uint32_t value = 0;
  const char *digits = text;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<uint32_t>(*text - '0');
    if (value > 65535) return 0;
  }
  while (*text == ' ') ++text;
  return text != digits && *text == '\0' ? value : 0;
}

void set_default_port() {
  default_port = quarn::kDefaultTcpPort;
  if (unsigned int port = qp::lookup_service_port("quarn", "tcp")) default_port = port;
  if (const char *text = qp::env_get("QUARN_TCP_PORT")) {
    if (uint32_t port = parse_port(text)) default_port = port;
  }
}

void set_default_socket() {
  const char *name = qp::env_get("QUARN_UNIX_PORT");
  if (name == nullptr) name = quarn::kDefaultPipeName;
  strncpy(default_socket_storage, name, sizeof default_socket_storage - 1);
  default_socket_storage[sizeof default_socket_storage - 1] = '\0';
  default_socket = default_socket_storage;
}

bool start_client(void *) {
  client_init_done = 1;
  runtime_was_ready = xo_init_done;
  if (xo_init()) {
    client_init_done = 0;
    return false;
  }
  xo_register_errors(client_errors, CERR_MIN_ERROR, CERR_MAX_ERROR);
  if (default_port == 0) set_default_port();
  if (default_socket == nullptr) set_default_socket();
  return true;
}

}  // namespace

extern "C" {

xo_bool client_init_done = 0;
xo_bool runtime_was_ready = 0;
uint32_t default_port = 0;
char *default_socket = nullptr;

int quarn_server_init(int /*argc*/, char ** /*argv*/, char ** /*groups*/) {
  if (!qp::run_once(&client_start_once, start_client, nullptr)) return 1;
  return quarn_thread_init() ? 1 : 0;  // threads after the first get their state here
}

void quarn_server_end(void) {
  if (!client_init_done) return;
  xo_unregister_errors(CERR_MIN_ERROR, CERR_MAX_ERROR);
  tls_library_end();
  if (!runtime_was_ready) {
    xo_end(0);
  } else {
    reset_charset_registry();
    quarn_thread_end();
  }
  client_init_done = 0;
  runtime_was_ready = 0;
  qp::run_once_reset(&client_start_once);
}

}  // extern "C"
