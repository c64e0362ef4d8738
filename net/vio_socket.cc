// The VIO record: set-up of every kind, and the socket implementation of its operations,
// including the read-ahead buffer that lets one recv serve several small packet reads.
#include <stdio.h>
#include <string.h>

#include "net/deadline.h"
#include "net/vio.h"
#include "platform/sockets.h"

namespace pf = quarn::platform;

namespace {

// Set in mode_flags while the socket is non-blocking. A record fresh from vio_setup has it clear
// and therefore counts as blocking.
constexpr uint32_t kNonBlockingBit = 1;

bool has_socket(const VIO *vio) {
  return vio->type != VIO_TYPE_NAMED_PIPE && vio->type != VIO_TYPE_SHARED_MEMORY;
}

// Fills the slots for every kind of transport. Pipes, shared memory and TLS replace only those
// that differ and keep the rest, so a function installed here can be called on a record without a
// socket.
void install_socket_operations(VIO *vio, bool buffered) {
  vio->vio_free = vio_socket_free;
  vio->vio_last_error = vio_socket_last_error;
  vio->vio_read = buffered ? vio_socket_read_buffered : vio_socket_read;
  vio->vio_write = vio_socket_write;
  vio->vio_set_blocking = vio_socket_set_blocking;
  vio->vio_is_blocking = vio_socket_is_blocking;
  vio->vio_set_keepalive = vio_socket_set_keepalive;
  vio->vio_set_nodelay = vio_socket_set_nodelay;
  vio->vio_peer_address = vio_socket_peer_address;
  vio->vio_peer_ip = vio_socket_peer_ip;
  vio->vio_error_is_transient = vio_socket_error_is_transient;
  vio->vio_error_is_transient_or_timeout = vio_socket_error_is_transient_or_timeout;
  vio->vio_close = vio_socket_close;
  vio->vio_set_timeout = vio_socket_set_timeout;
}

// The signed result of a system call widened to the unsigned size type: -1 becomes all-ones.
size_t widen(ptrdiff_t result) { return static_cast<size_t>(result); }

}  // namespace

extern "C" {

// Overwrites the record without releasing anything it held, so a record in use has to go through
// vio_reset.
void vio_setup(VIO *vio, int type, xo_socket sock, void *pipe_handle, unsigned int flags) {
  memset(vio, 0, sizeof *vio);
  vio->sock = sock;
  vio->type = type;
  vio->pipe_handle = pipe_handle;
  vio->is_localhost = (flags & VIO_FLAG_LOCALHOST) ? 1 : 0;
  bool buffered = false;
  if (flags & VIO_FLAG_BUFFERED_READ) {
    vio->read_buffer =
        static_cast<unsigned char *>(xo_malloc(VIO_READ_BUFFER_SIZE + 1, XO_WARN_ON_ERROR));
    buffered = vio->read_buffer != nullptr;  // without memory the transport reads unbuffered
    if (buffered) vio->read_buffer[VIO_READ_BUFFER_SIZE] = 0;  // the room for a packet's NUL
  }
  install_socket_operations(vio, buffered);  // the other kinds then install their own slots
  vio->read_timeout_ms = vio->write_timeout_ms = 0xFFFFFFFFu;
}

// Turns a live record into another kind in place, so pointers to it stay valid. All slots return
// to the socket versions, so TLS operations must be installed after this call, not before.
void vio_reset(VIO *vio, int type, xo_socket sock, void *pipe_handle, unsigned int flags) {
  // The socket keeps its time-outs and the connect its deadline across the change of kind.
  const uint32_t read_timeout_ms = vio->read_timeout_ms;
  const uint32_t write_timeout_ms = vio->write_timeout_ms;
  const uint64_t deadline = vio->deadline_ms;
  // Freed before vio_setup, whose memset would lose the pointer. Bytes read ahead but not yet
  // handed out are dropped with the buffer.
  xo_no_flags_free(vio->read_buffer);
  vio_setup(vio, type, sock, pipe_handle, flags);
  vio->read_timeout_ms = read_timeout_ms;
  vio->write_timeout_ms = write_timeout_ms;
  vio->deadline_ms = deadline;
}

VIO *vio_new_socket(xo_socket sock, int type, unsigned int flags) {
  VIO *vio = static_cast<VIO *>(xo_malloc(sizeof(VIO), XO_WARN_ON_ERROR));
  if (!vio) return nullptr;
  vio_setup(vio, type, sock, nullptr, flags);
  snprintf(vio->description, sizeof vio->description,
           type == VIO_TYPE_LOCAL_SOCKET ? "socket (%d)" : "TCP/IP (%d)",
           static_cast<int>(static_cast<uint32_t>(sock)));
  (void)pf::socket_set_nonblocking(sock, false);
  vio->mode_flags &= ~kNonBlockingBit;
  return vio;
}

const char *vio_description(VIO *vio) { return vio->description; }
int vio_type(VIO *vio) { return vio->type; }
xo_socket vio_socket(VIO *vio) { return vio->sock; }

xo_bool vio_poll_read(VIO *vio, unsigned int timeout_seconds) {
  (void)vio;
  (void)timeout_seconds;
  return 0;
}

void xo_inet_ntoa(uint32_t address, char *text_out) {
  // inet_ntop writes into the caller's buffer: no shared result, so no lock.
  pf::socket_address_text(address, text_out);
}

// A time-out of 0 makes this a pure check that returns at once; a failed poll counts as not
// readable.
xo_bool vio_socket_readable(xo_socket sock) {
  return pf::socket_poll_readable(sock, 0) > 0 ? 1 : 0;
}

void vio_socket_free(VIO *vio) {
  if (!vio) return;
  // Goes through the slot so that each kind releases its own handles. A record closed earlier has
  // the closed type and is not closed twice.
  if (vio->type != VIO_TYPE_CLOSED) vio->vio_close(vio);
  xo_no_flags_free(vio->read_buffer);
  xo_no_flags_free(vio);
}

int vio_socket_last_error(VIO *vio) {
  (void)vio;
  return pf::socket_last_error();
}

// Under a connect's deadline the wait comes first, and recv is not called when that wait fails.
// Without a deadline recv is called directly.
size_t vio_socket_read(VIO *vio, unsigned char *buffer, size_t size) {
  if (vio->deadline_ms != 0 && vio_wait_within_deadline(vio, false) != 0)
    return static_cast<size_t>(-1);
  return widen(pf::socket_recv(vio->sock, buffer, size));
}

// Serves small reads from bytes fetched ahead; raw_read fetches more, which lets the socket and
// TLS transports share this code. The result can be shorter than size, so a caller that needs an
// exact count has to loop.
size_t vio_read_through_buffer(VIO *vio, unsigned char *buffer, size_t size,
                               size_t (*raw_read)(VIO *, unsigned char *, size_t)) {
  vio_restore_held_byte(vio);
  if (vio->read_pos < vio->read_end) {
    size_t available = static_cast<size_t>(vio->read_end - vio->read_pos);
    // Held bytes are handed out alone, without a raw read to fill the rest: asking for 10 with 4
    // held returns 4, and no call blocks while data is at hand.
    size_t n = size < available ? size : available;
    memcpy(buffer, vio->read_pos, n);
    vio->read_pos += n;
    return n;
  }
  // Large reads go straight into the caller's buffer and save a copy. This is reached only when no
  // bytes are held, so the stream order is kept.
  if (vio->read_buffer == nullptr || size >= VIO_READ_BUFFER_BYPASS)
    return raw_read(vio, buffer, size);
  size_t got = raw_read(vio, vio->read_buffer, VIO_READ_BUFFER_SIZE);
  // End of stream and failure leave before read_pos and read_end are touched, so the buffer still
  // counts as empty.
  if (got == 0 || got == static_cast<size_t>(-1)) return got;
  size_t handed = got;
  // With size 4 and 104 bytes received, 4 are handed out and read_pos to read_end covers the other
  // 100 for later calls. When everything fits the request, the pointers stay equal or null and
  // nothing is held.
  if (got > size) {
    vio->read_pos = vio->read_buffer + size;
    vio->read_end = vio->read_buffer + got;
    handed = size;
  }
  memcpy(buffer, vio->read_buffer, handed);
  return handed;
}

// The deadline is checked in vio_socket_read, so it applies to fetching; bytes already held are
// returned without a wait.
size_t vio_socket_read_buffered(VIO *vio, unsigned char *buffer, size_t size) {
  return vio_read_through_buffer(vio, buffer, size, vio_socket_read);
}

size_t vio_socket_write(VIO *vio, const unsigned char *buffer, size_t size) {
  if (vio->deadline_ms != 0 && vio_wait_within_deadline(vio, true) != 0)
    return static_cast<size_t>(-1);
  return widen(pf::socket_send(vio->sock, buffer, size));
}

// Returns 0 on success. The previous mode is reported before anything changes, even when the
// request is then refused.
int vio_socket_set_blocking(VIO *vio, xo_bool blocking, xo_bool *old_mode_out) {
  bool was_blocking = (vio->mode_flags & kNonBlockingBit) == 0;
  if (old_mode_out) *old_mode_out = was_blocking ? 1 : 0;
  // Pipes and shared memory cannot switch: asking for the mode they are in succeeds, asking for
  // the other returns 1.
  if (!has_socket(vio)) return (blocking != 0) != was_blocking ? 1 : 0;
  uint32_t old_flags = vio->mode_flags;
  bool non_blocking = blocking == 0;
  if (non_blocking)
    vio->mode_flags |= kNonBlockingBit;
  else
    vio->mode_flags &= ~kNonBlockingBit;
  // The mode is already as asked, so the system call is spared.
  if (vio->mode_flags == old_flags) return 0;
  return pf::socket_set_nonblocking(vio->sock, non_blocking);
}

xo_bool vio_socket_is_blocking(VIO *vio) { return (vio->mode_flags & kNonBlockingBit) == 0; }

int vio_socket_set_keepalive(VIO *vio, xo_bool on) {
  if (!has_socket(vio)) return 0;  // pipes and shared memory have no socket to configure
  return pf::socket_set_keepalive(vio->sock, on != 0);
}

int vio_socket_set_nodelay(VIO *vio) {
  if (!has_socket(vio)) return 0;
  return pf::socket_set_nodelay(vio->sock) == 0 ? 0 : -1;
}

// Returns 0 on success and 1 on failure. Local connections get a fixed address and port 0 without
// asking the system.
xo_bool vio_socket_peer_address(VIO *vio, char *text_out, uint16_t *port_out) {
  if (vio->is_localhost) {
    memcpy(text_out, "127.0.0.1", sizeof "127.0.0.1");
    *port_out = 0;
    return 0;
  }
  // The address is stored in the record because vio_socket_peer_ip only reads it from there and
  // makes no system call itself.
  if (pf::socket_peer_name(vio->sock, &vio->remote_address) != 0) return 1;
  xo_inet_ntoa(vio->remote_address.sin_addr, text_out);
  // Joining the bytes by hand gives the same port on any host byte order: 0x0C and 0xEA become 12
  // * 256 + 234 = 3306.
  uint16_t port = vio->remote_address.sin_port;  // network order
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&port);
  *port_out = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
  return 0;
}

void vio_socket_peer_ip(VIO *vio, uint32_t *address_out) {
  *address_out = vio->is_localhost ? 0 : vio->remote_address.sin_addr;
}

// Judges the most recent socket error, so it has to be asked before another socket call replaces
// that error.
xo_bool vio_socket_error_is_transient(VIO *vio) {
  (void)vio;
  switch (pf::socket_error_class(pf::socket_last_error())) {
    case pf::SocketErrorClass::kInterrupted:
    case pf::SocketErrorClass::kWouldBlock:
    case pf::SocketErrorClass::kInProgress:
      return 1;
    default:
      return 0;
  }
}

xo_bool vio_socket_error_is_transient_or_timeout(VIO *vio) {
  int code = pf::socket_last_error();
  if (pf::socket_error_class(code) == pf::SocketErrorClass::kTimedOut) return 1;
  // The code is put back because the next call reads the last error afresh and must see the same
  // one.
  pf::socket_set_last_error(code);
  return vio_socket_error_is_transient(vio);
}

// A failed shutdown does not stop the close, so the descriptor is given up either way; the result
// is -1 if either step failed. A second call finds the closed type and returns 0.
int vio_socket_close(VIO *vio) {
  int result = 0;
  if (vio->type != VIO_TYPE_CLOSED) {
    if (pf::socket_shutdown(vio->sock) != 0) result = -1;
    if (pf::socket_close(vio->sock) != 0) result = -1;
  }
  vio->sock = XO_INVALID_SOCKET;
  vio->type = VIO_TYPE_CLOSED;
  return result;
}

void vio_socket_set_timeout(VIO *vio, unsigned int which, uint32_t seconds) {
  // Clamped rather than wrapped: a long time-out must not turn into a short one.
  uint64_t milliseconds = static_cast<uint64_t>(seconds) * 1000u;
  // 5000000 seconds are 5000000000 ms, more than 32 bits hold, and become 0xFFFFFFFF.
  if (milliseconds > 0xFFFFFFFFu) milliseconds = 0xFFFFFFFFu;
  (void)pf::socket_set_timeout(vio->sock, which != 0, static_cast<uint32_t>(milliseconds));
  // Kept for the waits under a connect's deadline, which must not outlast it either.
  const uint32_t kept = milliseconds == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(milliseconds);
  // A non-zero selector means the write side, as in vio_local_set_timeout. Zero seconds were
  // turned into 0xFFFFFFFF for these fields, while the socket itself is given 0.
  if (which != 0)
    vio->write_timeout_ms = kept;
  else
    vio->read_timeout_ms = kept;
}

}  // extern "C"
