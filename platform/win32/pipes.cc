// Named-pipe client calls on Windows, behind platform/pipes.h.
#include "platform/pipes.h"

#include <windows.h>
#include <stddef.h>

// Opens, serves, reads and writes named pipes through overlapped calls, each bounded by a time-out
// in milliseconds. A caller makes an event with overlapped_event_create, stores it in its
// st_vio_overlapped and passes that to pipe_accept, pipe_read or pipe_write, which start the
// operation and wait on the event if it is pending. That structure is reinterpreted as the
// system's OVERLAPPED, so size and event offset have to agree, as asserted here.
static_assert(sizeof(struct st_vio_overlapped) == sizeof(OVERLAPPED));
static_assert(offsetof(struct st_vio_overlapped, event) == offsetof(OVERLAPPED, hEvent));

namespace quarn::platform {

namespace {

// The system takes a 32-bit count, so larger requests are shortened and the caller sees a partial
// transfer.
DWORD clamp_count(size_t size) {
  return size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
}

// Completes an overlapped ReadFile/WriteFile that returned `started`.
ptrdiff_t finish(HANDLE pipe, OVERLAPPED *overlapped, BOOL started, DWORD count,
                 uint32_t timeout_ms) {
  // The call completed at once and count is already valid, so there is nothing to wait for.
  if (started) return static_cast<ptrdiff_t>(count);
  if (GetLastError() != ERROR_IO_PENDING) return -1;
  if (WaitForSingleObject(overlapped->hEvent, timeout_ms) != WAIT_OBJECT_0) {
    CancelIo(pipe);
    return -1;
  }
  DWORD transferred = 0;
  // FALSE means do not wait: the event has already signalled completion. The count comes from
  // here, since the one filled at the start is not valid for a pending operation.
  if (!GetOverlappedResult(pipe, overlapped, &transferred, FALSE)) return -1;
  return static_cast<ptrdiff_t>(transferred);
}

}  // namespace

void *invalid_pipe() { return INVALID_HANDLE_VALUE; }

// The sharing mode is 0 and the pipe is overlapped, as pipe_read and pipe_write need. On failure
// returns the value of invalid_pipe(), not null. If pipe_error_is_busy accepts the code, pipe_wait
// can await a free instance before another try.
void *pipe_open(const char *path, uint32_t *error_out) {
  HANDLE pipe = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OVERLAPPED, nullptr);
  if (error_out) *error_out = pipe == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return pipe;
}

bool pipe_error_is_busy(uint32_t code) { return code == ERROR_PIPE_BUSY; }

// Success only says that an instance was free: another client may take it first, so pipe_open can
// still report busy.
bool pipe_wait(const char *path, uint32_t milliseconds, uint32_t *error_out) {
  BOOL ok = WaitNamedPipeA(path, milliseconds);
  if (error_out) *error_out = ok ? 0 : GetLastError();
  return ok != 0;
}

bool pipe_set_byte_mode(void *pipe, uint32_t *error_out) {
  DWORD mode = PIPE_READMODE_BYTE | PIPE_WAIT;
  BOOL ok = SetNamedPipeHandleState(static_cast<HANDLE>(pipe), &mode, nullptr, nullptr);
  if (error_out) *error_out = ok ? 0 : GetLastError();
  return ok != 0;
}

int pipe_close(void *pipe) { return CloseHandle(static_cast<HANDLE>(pipe)) ? 0 : -1; }

// Manual-reset and initially unsignalled, so the signal stays up until the next operation on it
// starts. Returns null on failure.
void *overlapped_event_create() { return CreateEventA(nullptr, TRUE, FALSE, nullptr); }

void overlapped_event_close(void *event) {
  if (event) CloseHandle(static_cast<HANDLE>(event));
}

ptrdiff_t pipe_read(void *pipe, struct st_vio_overlapped *overlapped, void *buffer, size_t size,
                    uint32_t timeout_ms) {
  OVERLAPPED *system = reinterpret_cast<OVERLAPPED *>(overlapped);
  DWORD count = 0;
  BOOL started = ReadFile(static_cast<HANDLE>(pipe), buffer, clamp_count(size), &count, system);
  return finish(static_cast<HANDLE>(pipe), system, started, count, timeout_ms);
}

ptrdiff_t pipe_write(void *pipe, struct st_vio_overlapped *overlapped, const void *buffer,
                     size_t size, uint32_t timeout_ms) {
  OVERLAPPED *system = reinterpret_cast<OVERLAPPED *>(overlapped);
  DWORD count = 0;
  BOOL started = WriteFile(static_cast<HANDLE>(pipe), buffer, clamp_count(size), &count, system);
  return finish(static_cast<HANDLE>(pipe), system, started, count, timeout_ms);
}

// Allows one instance of the name, so a single client is served and a second pipe_serve on the
// path fails while this one exists.
void *pipe_serve(const char *path) {
  return CreateNamedPipeA(path, PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                          PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0,
                          nullptr);
}

// Returns the listener itself once a client is attached, so listener and connection are one handle
// and must be closed once.
void *pipe_accept(void *listener, struct st_vio_overlapped *overlapped, uint32_t timeout_ms) {
  HANDLE pipe = static_cast<HANDLE>(listener);
  OVERLAPPED *system = reinterpret_cast<OVERLAPPED *>(overlapped);
  if (ConnectNamedPipe(pipe, system)) return pipe;
  DWORD error = GetLastError();
  // A client that connected between pipe_serve and this call is reported as an error, though the
  // connection is good.
  if (error == ERROR_PIPE_CONNECTED) return pipe;
  if (error != ERROR_IO_PENDING) return INVALID_HANDLE_VALUE;
  if (WaitForSingleObject(system->hEvent, timeout_ms) != WAIT_OBJECT_0) {
    CancelIo(pipe);
    return INVALID_HANDLE_VALUE;
  }
  DWORD ignored = 0;
  return GetOverlappedResult(pipe, system, &ignored, FALSE) ? pipe : INVALID_HANDLE_VALUE;
}

void pipe_end_serving(const char *path, void *listener, void *connection) {
  (void)path;
  (void)connection;  // the same handle as the listener
  if (listener != INVALID_HANDLE_VALUE) CloseHandle(static_cast<HANDLE>(listener));
}

}  // namespace quarn::platform
