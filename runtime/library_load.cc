// Library load and unload behaviour, driven by the environment variable LIBQUARN_DLLINIT.
#include "platform/platform.h"
#include "runtime/library_load.h"
#include "runtime/runtime.h"

namespace {

bool attach_seen = false;
bool init_on_load = false;
unsigned int process_attaches = 0;
uint64_t loading_thread = 0;

}  // namespace

namespace quarn {

void library_process_attach() {
  // The variable is looked up once, so attach, detach and the thread calls all follow the same
  // decision even if the environment changes later.
  if (!attach_seen) {
    attach_seen = true;
    init_on_load = platform::env_get("LIBQUARN_DLLINIT") != nullptr;
  }
  if (!init_on_load) return;
  // Only the first attach starts the runtime; after two attaches it takes two detaches to end it.
  if (process_attaches++ == 0) {
    loading_thread = platform::current_thread_id();
    xo_init();
  }
}

void library_process_detach() {
  // The zero test keeps an unmatched detach from wrapping the unsigned counter.
  if (!init_on_load || process_attaches == 0) return;
  if (--process_attaches == 0) xo_end(0);
}

void library_thread_attach() {
  if (init_on_load) quarn_thread_init();
}

void library_thread_detach() {
  if (init_on_load && platform::current_thread_id() != loading_thread) quarn_thread_end();
}

}  // namespace quarn
