// In-memory transport: see memory_vio.h.
#include "tests/support/memory_vio.h"

#include <string.h>

#include <new>

namespace quarn::test {

namespace {

// Fills a transport's function slots with code that copies reads out of one string and appends
// writes to another. memory_vio_new allocates a record and its State, and the slots cast the VIO
// pointer back to that record, so they must be given a VIO made here. Each read or write first
// resets the two failure flags, so the error queries speak of the latest transfer. The record and
// its State live until vio_free.
struct State {
  std::string input;
  size_t position = 0;
  size_t max_read = 0;
  MemoryVioEnd end = MemoryVioEnd::kEndOfStream;
  std::string output;
  size_t write_limit = static_cast<size_t>(-1);
  bool write_failure_transient = false;
  bool last_failure_transient = false;
  bool last_failure_timeout = false;
  size_t read_calls = 0;
};

// The VIO comes first so that the transport pointer is the record's address.
struct MemoryVio {
  VIO vio;
  State *state;
};

State &state_of(VIO *vio) { return *reinterpret_cast<MemoryVio *>(vio)->state; }

void memory_free(VIO *vio) {
  if (!vio) return;
  MemoryVio *record = reinterpret_cast<MemoryVio *>(vio);
  delete record->state;
  delete record;
}

int memory_last_error(VIO *) { return 0; }

size_t memory_read(VIO *vio, unsigned char *buffer, size_t size) {
  State &s = state_of(vio);
  ++s.read_calls;
  s.last_failure_transient = s.last_failure_timeout = false;
  // position never passes the end of input, so this cannot wrap. Input stays in place after the
  // end is reported, and bytes fed later make reads succeed again.
  size_t available = s.input.size() - s.position;
  if (available == 0) {
    if (s.end == MemoryVioEnd::kTimeout) {
      s.last_failure_timeout = true;
      return static_cast<size_t>(-1);
    }
    return 0;
  }
  size_t n = size < available ? size : available;
  // With 10 bytes left, a request for 8 and max_read 3, the read returns 3.
  if (s.max_read && n > s.max_read) n = s.max_read;
  memcpy(buffer, s.input.data() + s.position, n);
  s.position += n;
  return n;
}

size_t memory_write(VIO *vio, const unsigned char *buffer, size_t size) {
  State &s = state_of(vio);
  s.last_failure_transient = s.last_failure_timeout = false;
  size_t room = s.write_limit - s.output.size();
  if (room == 0) {
    s.last_failure_transient = s.write_failure_transient;
    return static_cast<size_t>(-1);
  }
  // A write that crosses the limit is accepted in part: with a limit of 5 and 3 bytes stored,
  // writing 4 returns 2, and the next write fails.
  size_t n = size < room ? size : room;
  s.output.append(reinterpret_cast<const char *>(buffer), n);
  return n;
}

int memory_set_blocking(VIO *, xo_bool, xo_bool *old_mode) {
  if (old_mode) *old_mode = 1;
  return 0;
}
xo_bool memory_is_blocking(VIO *) { return 1; }
int memory_set_keepalive(VIO *, xo_bool) { return 0; }
int memory_set_nodelay(VIO *) { return 0; }
xo_bool memory_peer_address(VIO *, char *text, uint16_t *port) {
  // Nine characters and the terminating NUL, so text needs room for at least 10 bytes.
  memcpy(text, "127.0.0.1", 10);
  *port = 0;
  return 0;
}
void memory_peer_ip(VIO *, uint32_t *address) { *address = 0; }
xo_bool memory_transient(VIO *vio) { return state_of(vio).last_failure_transient; }
xo_bool memory_transient_or_timeout(VIO *vio) {
  return state_of(vio).last_failure_transient || state_of(vio).last_failure_timeout;
}
// Marks the transport closed but keeps its State, so the written bytes can still be inspected
// before vio_free.
int memory_close(VIO *vio) {
  vio->type = VIO_TYPE_CLOSED;
  vio->sock = XO_INVALID_SOCKET;
  return 0;
}
void memory_set_timeout(VIO *, unsigned int, uint32_t) {}

}  // namespace

VIO *memory_vio_new(const void *data, size_t length, size_t max_read, MemoryVioEnd end) {
  MemoryVio *record = new MemoryVio;
  // Zeroing makes read_pos equal read_end, which means that nothing is buffered.
  memset(&record->vio, 0, sizeof record->vio);
  record->state = new State;
  // The input is copied, so the caller's buffer need not outlive this call.
  record->state->input.assign(static_cast<const char *>(data), length);
  record->state->max_read = max_read;
  record->state->end = end;
  VIO *vio = &record->vio;
  vio->sock = XO_INVALID_SOCKET;
  vio->type = VIO_TYPE_TCPIP;
  memcpy(vio->description, "memory", 7);
  vio->vio_free = memory_free;
  vio->vio_last_error = memory_last_error;
  vio->vio_read = memory_read;
  vio->vio_write = memory_write;
  vio->vio_set_blocking = memory_set_blocking;
  vio->vio_is_blocking = memory_is_blocking;
  vio->vio_set_keepalive = memory_set_keepalive;
  vio->vio_set_nodelay = memory_set_nodelay;
  vio->vio_peer_address = memory_peer_address;
  vio->vio_peer_ip = memory_peer_ip;
  vio->vio_error_is_transient = memory_transient;
  vio->vio_error_is_transient_or_timeout = memory_transient_or_timeout;
  vio->vio_close = memory_close;
  vio->vio_set_timeout = memory_set_timeout;
  return vio;
}

void memory_vio_feed(VIO *vio, const void *data, size_t length) {
  state_of(vio).input.append(static_cast<const char *>(data), length);
}

// The reference grows with later writes and dies with the transport.
const std::string &memory_vio_written(VIO *vio) { return state_of(vio).output; }

// The limit counts from the transport's creation, not from this call: with 5 bytes already
// written, a limit of 8 leaves room for 3.
void memory_vio_fail_writes_after(VIO *vio, size_t bytes, bool transient) {
  state_of(vio).write_limit = bytes;
  state_of(vio).write_failure_transient = transient;
}

size_t memory_vio_read_calls(VIO *vio) { return state_of(vio).read_calls; }

size_t memory_vio_unread(VIO *vio) { return state_of(vio).input.size() - state_of(vio).position; }

}  // namespace quarn::test
