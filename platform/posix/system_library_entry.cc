// Load and unload of the shared library: the loader runs these when the library enters or
// leaves the process. POSIX has no per-thread notification, so threads that use the library
// call quarn_thread_init / quarn_thread_end themselves.
#include "runtime/library_load.h"

namespace {

__attribute__((constructor)) void on_library_load() { quarn::library_process_attach(); }

__attribute__((destructor)) void on_library_unload() { quarn::library_process_detach(); }

}  // namespace
