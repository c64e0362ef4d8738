// Opening a named pipe to the server: busy instances are waited for and retried, then the pipe
// is switched to byte mode and wrapped in its transport.
#include <stdio.h>
#include <string.h>

#include "net/vio.h"
#include "platform/pipes.h"

namespace pf = quarn::platform;

namespace {

constexpr int kBusyAttempts = 100;

}  // namespace

extern "C" uint32_t open_named_pipe(uint32_t wait_ms, const char *host, const char *pipe_name,
                                    const char *default_pipe_name, const char **used_host,
                                    const char **used_pipe, VIO **vio_out, uint32_t *system_error) {
  *vio_out = nullptr;
  *system_error = 0;
  *used_host = (!host || strcmp(host, "localhost") == 0) ? "." : host;
  *used_pipe = (!pipe_name || !*pipe_name) ? default_pipe_name : pipe_name;
  char path[1024];
  snprintf(path, sizeof path, "\\\\%s\\pipe\\%s", *used_host, *used_pipe);  // cut at 1023

  void *pipe = pf::invalid_pipe();
  uint32_t error = 0;
  // Every busy attempt is followed by a wait for a free instance; after the last one, give up.
  for (int attempt = 0; attempt < kBusyAttempts && pipe == pf::invalid_pipe(); ++attempt) {
    pipe = pf::pipe_open(path, &error);
    if (pipe != pf::invalid_pipe()) break;
    if (!pf::pipe_error_is_busy(error)) break;
    uint32_t wait_error = 0;  // the open error (busy) stays for the final report
    if (!pf::pipe_wait(path, wait_ms > 0xFFFFFFFEu ? 0xFFFFFFFEu : wait_ms, &wait_error)) {
      *system_error = wait_error;
      return 2016;  // CERR_PIPE_WAIT_ERROR
    }
  }
  if (pipe == pf::invalid_pipe()) {
    *system_error = error;
    return 2017;  // CERR_PIPE_OPEN_ERROR
  }
  if (!pf::pipe_set_byte_mode(pipe, &error)) {
    pf::pipe_close(pipe);
    *system_error = error;
    return 2018;  // CERR_PIPE_SET_STATE_ERROR
  }
  VIO *vio = vio_new_pipe(pipe);
  if (!vio) {
    pf::pipe_close(pipe);
    return 2008;  // CERR_OUT_OF_MEMORY
  }
  *vio_out = vio;
  return 0;
}
