// Named pipes on POSIX, behind platform/pipes.h: a pipe is a Unix-domain stream socket.
//
// The pipe path "\\HOST\pipe\NAME" maps to the socket "<dir>/quarn-pipe-NAME", where <dir> is
// $QUARN_PIPE_DIR, else $XDG_RUNTIME_DIR, else /tmp. Only the host "." exists here; any other
// host gives ENOENT. A listener whose backlog is full (EAGAIN) or that refuses (ECONNREFUSED)
// reports the busy code EBUSY, so the caller waits and retries as on Windows. A pipe handle is
// the descriptor cast to a pointer; the invalid handle is all-ones. The overlapped event is a
// placeholder: reads and writes wait with poll().
#include "platform/pipes.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace quarn::platform {

namespace {

constexpr char kPipeMarker[] = "\\pipe\\";
int placeholder_event;

int fd_of(void *pipe) { return static_cast<int>(reinterpret_cast<intptr_t>(pipe)); }

// The socket path for a pipe path; false when the pipe cannot exist on this machine.
bool socket_path_for(const char *path, char *out, size_t out_size) {
  if (strncmp(path, "\\\\.\\pipe\\", 9) != 0) return false;
  const char *name = path + 2 + 1 + (sizeof kPipeMarker - 1);
  const char *dir = getenv("QUARN_PIPE_DIR");
  if (!dir || !*dir) dir = getenv("XDG_RUNTIME_DIR");
  if (!dir || !*dir) dir = "/tmp";
  int n = snprintf(out, out_size, "%s/quarn-pipe-%s", dir, name);
  return n > 0 && static_cast<size_t>(n) < out_size;
}

int wait_ready(int fd, short events, uint32_t timeout_ms) {
  struct pollfd entry;
  entry.fd = fd;
  entry.events = events;
  entry.revents = 0;
  int timeout =
      timeout_ms == 0xFFFFFFFFu || timeout_ms > 0x7FFFFFFF ? -1 : static_cast<int>(timeout_ms);
  int rc;
  do {
    rc = poll(&entry, 1, timeout);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

}  // namespace

void *invalid_pipe() { return reinterpret_cast<void *>(static_cast<intptr_t>(-1)); }

void *pipe_open(const char *path, uint32_t *error_out) {
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (!socket_path_for(path, address.sun_path, sizeof address.sun_path)) {
    if (error_out) *error_out = ENOENT;
    return invalid_pipe();
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (error_out) *error_out = static_cast<uint32_t>(errno);
    return invalid_pipe();
  }
  if (connect(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0) {
    int error = errno;
    close(fd);
    if (error == EAGAIN || error == ECONNREFUSED) error = EBUSY;
    if (error_out) *error_out = static_cast<uint32_t>(error);
    return invalid_pipe();
  }
  if (error_out) *error_out = 0;
  return reinterpret_cast<void *>(static_cast<intptr_t>(fd));
}

bool pipe_error_is_busy(uint32_t code) { return code == EBUSY; }

bool pipe_wait(const char *path, uint32_t milliseconds, uint32_t *error_out) {
  struct sockaddr_un address;
  if (!socket_path_for(path, address.sun_path, sizeof address.sun_path)) {
    if (error_out) *error_out = ENOENT;
    return false;
  }
  // Wait a short while for the server to free an instance; the pipe must still exist.
  uint32_t pause_ms = milliseconds == 0 || milliseconds > 50 ? 50 : milliseconds;
  struct timespec pause = {0, static_cast<long>(pause_ms) * 1000000L};
  nanosleep(&pause, nullptr);
  struct stat info;
  bool exists = stat(address.sun_path, &info) == 0;
  if (error_out) *error_out = exists ? 0 : ENOENT;
  return exists;
}

bool pipe_set_byte_mode(void *pipe, uint32_t *error_out) {
  (void)pipe;
  if (error_out) *error_out = 0;
  return true;
}

int pipe_close(void *pipe) { return close(fd_of(pipe)) == 0 ? 0 : -1; }

void *overlapped_event_create() { return &placeholder_event; }
void overlapped_event_close(void *event) { (void)event; }

ptrdiff_t pipe_read(void *pipe, struct st_vio_overlapped *overlapped, void *buffer, size_t size,
                    uint32_t timeout_ms) {
  (void)overlapped;
  int fd = fd_of(pipe);
  if (wait_ready(fd, POLLIN, timeout_ms) <= 0) return -1;
  return recv(fd, buffer, size, 0);
}

ptrdiff_t pipe_write(void *pipe, struct st_vio_overlapped *overlapped, const void *buffer,
                     size_t size, uint32_t timeout_ms) {
  (void)overlapped;
  int fd = fd_of(pipe);
  if (wait_ready(fd, POLLOUT, timeout_ms) <= 0) return -1;
  return send(fd, buffer, size, MSG_NOSIGNAL);
}

void *pipe_serve(const char *path) {
  struct sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  if (!socket_path_for(path, address.sun_path, sizeof address.sun_path)) return invalid_pipe();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return invalid_pipe();
  unlink(address.sun_path);
  if (bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0 ||
      listen(fd, 1) != 0) {
    close(fd);
    return invalid_pipe();
  }
  return reinterpret_cast<void *>(static_cast<intptr_t>(fd));
}

void *pipe_accept(void *listener, struct st_vio_overlapped *overlapped, uint32_t timeout_ms) {
  (void)overlapped;
  int fd = fd_of(listener);
  if (wait_ready(fd, POLLIN, timeout_ms) <= 0) return invalid_pipe();
  int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  return connection < 0 ? invalid_pipe()
                        : reinterpret_cast<void *>(static_cast<intptr_t>(connection));
}

void pipe_end_serving(const char *path, void *listener, void *connection) {
  if (connection != invalid_pipe()) close(fd_of(connection));
  if (listener != invalid_pipe()) close(fd_of(listener));
  struct sockaddr_un address;
  if (socket_path_for(path, address.sun_path, sizeof address.sun_path)) unlink(address.sun_path);
}

}  // namespace quarn::platform
