// What the library does when the system loads it into a process or unloads it, and when
// threads of that process start and end. The platform's entry point calls these.
#pragma once

namespace quarn {

// Reads LIBQUARN_DLLINIT. Unset: this and every later call do nothing (the runtime starts on
// the first quarn_init or quarn_server_init). Set: the first attach runs xo_init and remembers
// the loading thread.
void library_process_attach();
// Counts down the attaches; the last one runs xo_end(0).
void library_process_detach();
// quarn_thread_init for a new thread.
void library_thread_attach();
// quarn_thread_end for an ending thread, except the one that loaded the library.
void library_thread_detach();

}  // namespace quarn
