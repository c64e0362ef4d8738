// The library's start-up and shut-down (quarn_server_init, quarn_server_end, in the public
// header) and the connection defaults they choose. One home for the default TCP port, pipe
// name and shared-memory base name.
#pragma once

#include <stdint.h>

#include "quarn/runtime.h"

namespace quarn {

inline constexpr uint32_t kDefaultTcpPort = 3306;
inline constexpr char kDefaultPipeName[] = "Quarn";
inline constexpr char kDefaultSharedMemoryBaseName[] = "QUARN";

}  // namespace quarn

extern "C" {

extern xo_bool client_init_done;   // quarn_server_init has run
extern xo_bool runtime_was_ready;  // the application had started the runtime itself
extern uint32_t default_port;      // default TCP port; 0 until quarn_server_init
extern char *default_socket;       // default pipe name; null until quarn_server_init

}  // extern "C"
