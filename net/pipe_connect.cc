// Opening a named pipe to the server: busy instances are waited for and retried, then the pipe
// is switched to byte mode.
#include <stdio.h>
#include <string.h>

#include "client/client.h"
#include "client/local_transports.h"
#include "client/startup.h"
#include "net/local_transports.h"
#include "net/vio.h"
#include "platform/pipes.h"
#include "runtime/runtime.h"

namespace pf = quarn::platform;

namespace {

constexpr int kBusyAttempts = 100;

void pipe_error(QUARN *handle, uint32_t code, const char *host, const char *pipe_name,
                uint32_t system_error) {
  set_quarn_extended_error(handle, code, quarn::kSqlstateGeneral, CERR_TEXT(code), host, pipe_name,
                           static_cast<unsigned long>(system_error));
}

}  // namespace

extern "C" void *open_named_pipe(QUARN *handle, uint32_t connect_timeout, const char **host,
                                 const char **pipe_name) {
  const char *used_host = (!*host || strcmp(*host, "localhost") == 0) ? "." : *host;
  const char *used_pipe = (!*pipe_name || !**pipe_name) ? default_socket : *pipe_name;
  if (!used_pipe) used_pipe = quarn::kDefaultPipeName;  // before start-up has set the default
  char path[1024];
  snprintf(path, sizeof path, "\\\\%s\\pipe\\%s", used_host, used_pipe);  // cut at 1023

  void *pipe = pf::invalid_pipe();
  uint32_t error = 0;
  // Every busy attempt is followed by a wait for a free instance; after the last one, give up.
  for (int attempt = 0; attempt < kBusyAttempts && pipe == pf::invalid_pipe(); ++attempt) {
    pipe = pf::pipe_open(path, &error);
    if (pipe != pf::invalid_pipe()) break;
    if (!pf::pipe_error_is_busy(error)) break;
    uint64_t milliseconds = static_cast<uint64_t>(connect_timeout) * 1000u;
    uint32_t wait_ms = milliseconds > 0xFFFFFFFEu ? 0xFFFFFFFEu : static_cast<uint32_t>(milliseconds);
    uint32_t wait_error = 0;  // the open error (busy) stays for the final report
    if (!pf::pipe_wait(path, wait_ms, &wait_error)) {
      pipe_error(handle, CERR_PIPE_WAIT_ERROR, used_host, used_pipe, wait_error);
      return pf::invalid_pipe();
    }
  }
  if (pipe == pf::invalid_pipe()) {
    pipe_error(handle, CERR_PIPE_OPEN_ERROR, used_host, used_pipe, error);
    return pf::invalid_pipe();
  }
  if (!pf::pipe_set_byte_mode(pipe, &error)) {
    pf::pipe_close(pipe);
    pipe_error(handle, CERR_PIPE_SET_STATE_ERROR, used_host, used_pipe, error);
    return pf::invalid_pipe();
  }
  *host = used_host;
  *pipe_name = used_pipe;
  return pipe;
}

namespace quarn {

int connect_named_pipe(QUARN *handle, uint32_t connect_timeout, const char **host,
                       const char **pipe_name) {
  void *pipe = open_named_pipe(handle, connect_timeout, host, pipe_name);
  if (pipe == pf::invalid_pipe()) return 1;
  VIO *vio = vio_new_pipe(pipe);
  if (!vio) {
    pf::pipe_close(pipe);
    set_quarn_error(handle, CERR_OUT_OF_MEMORY, kSqlstateGeneral);
    return 1;
  }
  handle->net.vio = vio;
  return 0;
}

}  // namespace quarn
