// The shared-memory transport: blocks of at most 16000 bytes handed over through one mapped
// view, guarded by the server's and the client's events.
#include <string.h>

#include "net/deadline.h"
#include "net/little_endian.h"
#include "net/vio.h"
#include "platform/shm.h"

namespace pf = quarn::platform;

namespace {

// The all-ones size marks a failed read or write, the same value the socket transport gets by
// widening -1.
constexpr size_t kFailed = static_cast<size_t>(-1);

using quarn::read_le32;
using quarn::write_le32;

// True when `wanted` was signalled before the connection closed or the time-out passed.
// While a connect runs, its deadline bounds the wait too.
bool wait_for(VIO *vio, void *wanted, uint32_t timeout_ms) {
  // The wanted event has to stay at index 0, since the result is compared with 0. A closed
  // connection, a time-out or a failed wait all give another value and count as failure.
  void *events[2] = {wanted, vio->event_connection_closed};
  return pf::event_wait_any(events, 2, quarn::deadline_limit_ms(vio->deadline_ms, timeout_ms)) == 0;
}

// Returns the full size or kFailed, never a short count, going through as many blocks as that
// takes. A block may also outlast a call: after a 4-byte read from a 104-byte block, shm_remaining
// is 100 and the next read continues at shm_read_pos without waiting.
size_t vio_shm_read(VIO *vio, unsigned char *buffer, size_t size) {
  size_t wanted = size;
  while (wanted > 0) {
    if (vio->shm_remaining == 0) {
      if (!wait_for(vio, vio->event_server_wrote, vio->read_timeout_ms)) return kFailed;
      uint32_t length = read_le32(vio->map_view);
      // A block cannot be longer than the view: a larger length is a broken channel.
      if (length > VIO_SHM_BLOCK_PAYLOAD) return kFailed;
      vio->shm_remaining = length;
      vio->shm_read_pos = vio->map_view + 4;
      // An empty block holds nothing to copy, so it is acknowledged here; the acknowledgement
      // below is reached only after a copy.
      if (length == 0) {
        if (!pf::event_set(vio->event_client_read)) return kFailed;
        continue;
      }
    }
    size_t n = vio->shm_remaining < wanted ? vio->shm_remaining : wanted;
    memcpy(buffer, vio->shm_read_pos, n);
    buffer += n;
    wanted -= n;
    vio->shm_read_pos += n;
    vio->shm_remaining -= n;
    // Signalled only when the block is used up. The view is shared, so an earlier signal would let
    // the server overwrite bytes that are still to be copied.
    if (vio->shm_remaining == 0 && !pf::event_set(vio->event_client_read)) return kFailed;
  }
  return size;
}

// Splits the data into blocks, each sent after the server has signalled that it read the one
// before. With 16000-byte blocks, 40000 bytes go out as 16000, 16000 and 8000.
size_t vio_shm_write(VIO *vio, const unsigned char *buffer, size_t size) {
  if (size == 0) return 0;
  size_t remaining = size;
  while (remaining > 0) {
    if (!wait_for(vio, vio->event_server_read, vio->write_timeout_ms)) return kFailed;
    size_t n = remaining < VIO_SHM_BLOCK_PAYLOAD ? remaining : VIO_SHM_BLOCK_PAYLOAD;
    // Length and payload must both be in the view before event_client_wrote is set, as that event
    // tells the server to read them.
    write_le32(vio->map_view, static_cast<uint32_t>(n));
    memcpy(vio->map_view + 4, buffer, n);
    if (!pf::event_set(vio->event_client_wrote)) return kFailed;
    buffer += n;
    remaining -= n;
  }
  return size;
}

// Returns the number of releases that failed, 0 when all went well or the record was closed
// already. One failure does not stop the remaining releases.
int vio_shm_close(VIO *vio) {
  int failures = 0;
  if (vio->type != VIO_TYPE_CLOSED) {
    // Set first, while the handle is still open, so that a peer waiting on this event learns of
    // the end; the handle itself is closed last.
    pf::event_set(vio->event_connection_closed);
    if (!pf::mapping_unmap(vio->map_view, VIO_SHM_VIEW_SIZE)) ++failures;
    void *events[4] = {vio->event_server_wrote, vio->event_server_read, vio->event_client_wrote,
                       vio->event_client_read};
    for (void *event : events)
      if (!pf::event_close(event)) ++failures;
    if (!pf::mapping_close(vio->map_handle)) ++failures;
    if (!pf::event_close(vio->event_connection_closed)) ++failures;
  }
  vio->type = VIO_TYPE_CLOSED;
  vio->sock = XO_INVALID_SOCKET;
  return failures;
}

}  // namespace

extern "C" {

VIO *vio_new_shared_memory(void *map_handle, unsigned char *map_view, void *event_server_wrote,
                           void *event_server_read, void *event_client_wrote,
                           void *event_client_read, void *event_connection_closed) {
  VIO *vio = static_cast<VIO *>(xo_malloc(sizeof(VIO), XO_WARN_ON_ERROR));
  // Nothing has been taken over at this point, so after a null result the mapping, view and events
  // are still the caller's to release. After success vio_shm_close releases them.
  if (!vio) return nullptr;
  vio_setup(vio, VIO_TYPE_SHARED_MEMORY, 0, nullptr, VIO_FLAG_LOCALHOST);
  vio->vio_read = vio_shm_read;
  vio->vio_write = vio_shm_write;
  vio->vio_close = vio_shm_close;
  vio->vio_set_timeout = vio_local_set_timeout;
  vio->read_timeout_ms = vio->write_timeout_ms = 0xFFFFFFFFu;
  vio->map_handle = map_handle;
  vio->map_view = map_view;
  vio->event_server_wrote = event_server_wrote;
  vio->event_server_read = event_server_read;
  vio->event_client_wrote = event_client_wrote;
  vio->event_client_read = event_client_read;
  vio->event_connection_closed = event_connection_closed;
  // No block is open yet, so the first read waits for the server's event before it looks at the
  // view.
  vio->shm_remaining = 0;
  vio->shm_read_pos = map_view;
  memcpy(vio->description, "shared memory", sizeof "shared memory");
  return vio;
}

}  // extern "C"
