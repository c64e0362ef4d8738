// Start-up and shut-down of the runtime (xo_init, xo_end): locks and thread state, registry
// and environment defaults, sockets. The library's own start-up is in client/startup.cc.
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"
#include "runtime/format.h"
#include "runtime/file.h"
#include "runtime/path.h"
#include "quarn.h"

namespace qp = quarn::platform;

namespace {

constexpr int32_t kDefaultUmask = 0660;
constexpr int32_t kDefaultUmaskDir = 0700;
// The performance counter as recorded at start-up (frequency 0: no counter) and the offset that
// turns a reading into 100-nanosecond units since 1970.
uint64_t counter_frequency = 0;
uint64_t counter_offset_100ns = 0;

// A umask value: leading spaces, then octal when it begins with "0", else decimal; limited to
// 0 .. the largest signed 32-bit value.
int32_t parse_mask(const char *text) {
  while (*text == ' ') ++text;
  const unsigned base = *text == '0' ? 8 : 10;
  uint64_t value = 0;
  for (; *text >= '0' && *text < static_cast<char>('0' + base); ++text) {
    value = value * base + static_cast<uint64_t>(*text - '0');
    if (value > INT32_MAX) return INT32_MAX;
  }
  return static_cast<int32_t>(value);
}

void record_performance_counter() {
  counter_frequency = qp::performance_frequency();
  if (counter_frequency == 0) return;
  const uint64_t ticks = qp::performance_counter();
  const uint64_t now = qp::system_time_100ns();
  const uint64_t ticks_100ns = ticks / counter_frequency * 10000000u +
                               ticks % counter_frequency * 10000000u / counter_frequency;
  counter_offset_100ns = now - ticks_100ns;
}

struct KeptAssignment {
  KeptAssignment *next;
  char text[];  // "name=value"
};
KeptAssignment *kept_assignments = nullptr;

// Copies the string values of the registry key "SOFTWARE\Quarn" into the environment.
void import_registry_defaults() {
  qp::RegistryKey key;
  if (!qp::registry_open(qp::RegistryHive::kLocalMachine, "SOFTWARE\\Quarn", &key)) return;
  char name[256];
  unsigned char data[1024];
  for (uint32_t index = 0;; ++index) {
    uint32_t name_size = sizeof name - 1;  // 255 characters
    uint32_t data_size = sizeof data - 1;  // 1023 bytes
    uint32_t type = 0;
    const qp::RegistryStatus status =
        qp::registry_enum_value(key, index, name, &name_size, &type, data, &data_size);
    if (status == qp::RegistryStatus::kMoreData) continue;
    if (status != qp::RegistryStatus::kOk) break;
    if (type != qp::kRegistryString) continue;
    data[data_size < sizeof data ? data_size : sizeof data - 1] = '\0';
    const size_t name_length = strlen(name);
    const size_t data_length = strlen(reinterpret_cast<char *>(data));
    // The environment keeps the text, so it is never freed; the runtime keeps a chain of
    // them too, so that a text the application later removes from the environment is still
    // accounted for.
    auto *kept = static_cast<KeptAssignment *>(
        xo_malloc(sizeof(KeptAssignment) + name_length + data_length + 2, 0));
    if (kept == nullptr) continue;
    char *assignment = kept->text;
    memcpy(assignment, name, name_length);
    assignment[name_length] = '=';
    memcpy(assignment + name_length + 1, data, data_length + 1);
    if (!qp::env_put(assignment)) {
      xo_no_flags_free(kept);
      continue;
    }
    kept->next = kept_assignments;
    kept_assignments = kept;
  }
  qp::registry_close(key);
}

void read_environment_defaults() {
  if (const char *home = qp::env_get("HOME")) {
    home_dir = xo_strdup(home, 0);
    if (home_dir != nullptr) intern_filename(home_dir, home_dir);
  }
  if (const char *mask = qp::env_get("UMASK")) xo_umask = parse_mask(mask) | 0600;
  if (const char *mask = qp::env_get("UMASK_DIR")) xo_umask_dir = parse_mask(mask) | 0700;
}

bool tcpip_probe() {
  return qp::network_stack_present() || (qp::env_get("HAVE_TCPIP") != nullptr && !have_tcpip);
}

void start_sockets() {
  if (!tcpip_probe()) return;
  constexpr unsigned int kVersion20 = 2;  // major 2 in the low byte, minor 0 in the high byte
  unsigned int granted = 0;
  bool started = qp::network_startup(2, 0, &granted) == 0;
  if (!started || granted != kVersion20) {
    if (started) qp::network_cleanup();
    started = qp::network_startup(2, 0, &granted) == 0;
  }
  if (started) have_tcpip = 1;
}

// Start-up runs once however many threads arrive together; one that fails leaves the guard
// unrun, so a later call tries again. Shut-down re-arms it.
qp::RunOnce runtime_start_once;

// Called by xo_end before the process-lifetime blocks are freed (see set_runtime_end_hook).
void (*end_hook)(void) = nullptr;

bool start_runtime(void *) {
  xo_init_done = 1;
  xo_umask = kDefaultUmask;
  xo_umask_dir = kDefaultUmaskDir;
  if (xo_threads_init()) {
    xo_init_done = 0;
    return false;
  }
  if (home_dir == nullptr) {
    qp::install_runtime_guards();
    record_performance_counter();
    import_registry_defaults();
    read_environment_defaults();
  }
  start_sockets();
  return true;
}

}  // namespace

extern "C" {

xo_bool xo_init_done = 0;
xo_bool have_tcpip = 0;
int32_t xo_umask = kDefaultUmask;
int32_t xo_umask_dir = kDefaultUmaskDir;
char *home_dir = nullptr;

xo_bool xo_init(void) { return qp::run_once(&runtime_start_once, start_runtime, nullptr) ? 0 : 1; }

void xo_end(uint32_t flags) {
  if (!xo_init_done) return;
  if ((flags & XO_CHECK_ERROR) && (xo_file_opened != 0 || xo_stream_opened != 0)) {
    char message[512];
    format_text(message, sizeof message, "Warning: %d files and %d streams is left open\n",
                static_cast<int>(xo_file_opened), static_cast<int>(xo_stream_opened));
    xo_console_message(XO_ERR_OPEN_WARNING, message, XO_MSG_BELL);
  }
  if (end_hook != nullptr) end_hook();
  xo_unregister_all_errors();
  lifetime_free_all();
  quarn_thread_end();
  xo_threads_end();
  if (have_tcpip) qp::network_cleanup();
  xo_init_done = 0;
  qp::run_once_reset(&runtime_start_once);
}

}  // extern "C"

namespace quarn {

void set_runtime_end_hook(void (*hook)(void)) { end_hook = hook; }

uint64_t high_resolution_time_100ns() {
  if (counter_frequency == 0) return 0;
  const uint64_t ticks = qp::performance_counter();
  return ticks / counter_frequency * 10000000u +
         ticks % counter_frequency * 10000000u / counter_frequency + counter_offset_100ns;
}

}  // namespace quarn
