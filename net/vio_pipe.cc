// The named-pipe transport: overlapped reads and writes with time-outs (and, while a connect
// runs, its deadline).
#include <string.h>

#include "net/deadline.h"
#include "net/vio.h"
#include "platform/pipes.h"

namespace pf = quarn::platform;

namespace {

// Waits at most the read time-out, cut down to what is left of a connect's deadline when one is
// set. A failed or timed-out read comes back from the platform as -1, which the cast turns into
// the all-ones size.
size_t vio_pipe_read(VIO *vio, unsigned char *buffer, size_t size) {
  return static_cast<size_t>(
      pf::pipe_read(vio->pipe_handle, &vio->overlapped, buffer, size,
                    quarn::deadline_limit_ms(vio->deadline_ms, vio->read_timeout_ms)));
}

size_t vio_pipe_write(VIO *vio, const unsigned char *buffer, size_t size) {
  return static_cast<size_t>(
      pf::pipe_write(vio->pipe_handle, &vio->overlapped, buffer, size,
                     quarn::deadline_limit_ms(vio->deadline_ms, vio->write_timeout_ms)));
}

// Releases the event and the pipe once: the type becomes closed at the end, so a second call skips
// the block and returns 0. vio_socket_free, which stays in the free slot, reaches this through
// vio_close.
int vio_pipe_close(VIO *vio) {
  int result = 0;
  if (vio->type != VIO_TYPE_CLOSED) {
    pf::overlapped_event_close(vio->overlapped.event);
    vio->overlapped.event = nullptr;
    result = pf::pipe_close(vio->pipe_handle);
    vio->pipe_handle = pf::invalid_pipe();
  }
  vio->type = VIO_TYPE_CLOSED;
  vio->sock = XO_INVALID_SOCKET;
  return result;
}

}  // namespace

extern "C" {

VIO *vio_new_pipe(void *pipe_handle) {
  VIO *vio = static_cast<VIO *>(xo_malloc(sizeof(VIO), XO_WARN_ON_ERROR));
  if (!vio) return nullptr;
  // Must come before the slots and the event are set, because vio_setup zeroes the whole record
  // and installs the socket operations.
  vio_setup(vio, VIO_TYPE_NAMED_PIPE, 0, pipe_handle, VIO_FLAG_LOCALHOST);
  vio->vio_read = vio_pipe_read;
  vio->vio_write = vio_pipe_write;
  vio->vio_close = vio_pipe_close;
  vio->vio_set_timeout = vio_local_set_timeout;
  vio->read_timeout_ms = vio->write_timeout_ms = 0xFFFFFFFFu;
  vio->overlapped.event = pf::overlapped_event_create();
  memcpy(vio->description, "named pipe", sizeof "named pipe");
  return vio;
}

void vio_local_set_timeout(VIO *vio, unsigned int which, uint32_t seconds) {
  // 4294967 seconds give 4294967000 ms, which still fits 32 bits; 4294968 would wrap, so from
  // there on the wait is 0xFFFFFFFF, forever.
  uint32_t milliseconds = seconds < 4294968u ? seconds * 1000u : 0xFFFFFFFFu;
  if (which)
    vio->write_timeout_ms = milliseconds;
  else
    vio->read_timeout_ms = milliseconds;
}

}  // extern "C"
