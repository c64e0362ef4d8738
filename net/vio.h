// Transport construction and the socket implementation of the VIO operations.
#pragma once

#include "quarn.h"

extern "C" {

// A new socket transport of the given kind (VIO_TYPE_TCPIP or VIO_TYPE_LOCAL_SOCKET) in blocking
// mode, or null when memory runs out.
VIO *vio_new_socket(xo_socket sock, int type, unsigned int flags);
// Zeroes the record, stores the identity, allocates the read-ahead buffer when asked and
// installs the socket operations; the constructors of the other kinds then install their own
// slots (vio_new_pipe, vio_new_shared_memory, tls_connect).
void vio_setup(VIO *vio, int type, xo_socket sock, void *pipe_handle, unsigned int flags);
// Drops the read-ahead buffer (and any unread bytes in it) and sets the record up again.
void vio_reset(VIO *vio, int type, xo_socket sock, void *pipe_handle, unsigned int flags);

const char *vio_description(VIO *vio);
int vio_type(VIO *vio);
xo_socket vio_socket(VIO *vio);

// False when data arrived in time. Returns at once: the connect sequence never waits here.
xo_bool vio_poll_read(VIO *vio, unsigned int timeout_seconds);
// True when a zero-wait poll finds data waiting on the socket.
xo_bool vio_socket_readable(xo_socket sock);
// Converts an IPv4 address (network order) to dotted text (VIO_ADDRESS_TEXT_SIZE bytes).
void xo_inet_ntoa(uint32_t address, char *text_out);

// Puts back the byte the packet layer replaced with a NUL after a packet it read in place in
// the read-ahead buffer (see VIO.read_held): every reader of that buffer calls this first.
inline void vio_restore_held_byte(VIO *vio) {
  if (vio->read_held) {
    *vio->read_pos = vio->read_held_byte;
    vio->read_held = 0;
  }
}

// A read through the transport's read-ahead buffer: bytes still buffered first, then one read
// of a whole buffer by raw_read (a large request bypasses it). Every buffered kind reads here, so
// that the held byte of an in-place packet is always put back.
size_t vio_read_through_buffer(VIO *vio, unsigned char *buffer, size_t size,
                               size_t (*raw_read)(VIO *, unsigned char *, size_t));

// The socket implementations installed in the operation table (also used by other kinds for
// the slots they share).
void vio_socket_free(VIO *vio);
int vio_socket_last_error(VIO *vio);
size_t vio_socket_read(VIO *vio, unsigned char *buffer, size_t size);
size_t vio_socket_read_buffered(VIO *vio, unsigned char *buffer, size_t size);
size_t vio_socket_write(VIO *vio, const unsigned char *buffer, size_t size);
int vio_socket_set_blocking(VIO *vio, xo_bool blocking, xo_bool *old_mode_out);
xo_bool vio_socket_is_blocking(VIO *vio);
int vio_socket_set_keepalive(VIO *vio, xo_bool on);
int vio_socket_set_nodelay(VIO *vio);
xo_bool vio_socket_peer_address(VIO *vio, char *text_out, uint16_t *port_out);
void vio_socket_peer_ip(VIO *vio, uint32_t *address_out);
xo_bool vio_socket_error_is_transient(VIO *vio);
xo_bool vio_socket_error_is_transient_or_timeout(VIO *vio);
int vio_socket_close(VIO *vio);
void vio_socket_set_timeout(VIO *vio, unsigned int which, uint32_t seconds);

// A named-pipe transport ("named pipe"), or null when memory runs out.
VIO *vio_new_pipe(void *pipe_handle);
// A shared-memory transport ("shared memory") over an open channel, or null.
VIO *vio_new_shared_memory(void *map_handle, unsigned char *map_view, void *event_server_wrote,
                           void *event_server_read, void *event_client_wrote,
                           void *event_client_read, void *event_connection_closed);

// Opening the same-machine channels. Both return 0 with the new transport in *vio_out, or the
// client error code with the system error of the failed step in *system_error; the caller turns
// that into its handle's error (client/transport_connect.cc).
//
// \\host\pipe\name for overlapped I/O, busy instances waited for (at most wait_ms each; 0: the
// pipe's default wait) and retried: 2016, 2017, 2018 or 2008. *used_host and *used_pipe are
// always set to the names used ("." for a missing host or "localhost", default_pipe_name for a
// missing or empty pipe name), for the caller's strings on success and its message on failure.
uint32_t open_named_pipe(uint32_t wait_ms, const char *host, const char *pipe_name,
                         const char *default_pipe_name, const char **used_host,
                         const char **used_pipe, VIO **vio_out, uint32_t *system_error);
// The shared-memory channel of a base name, waiting at most wait_ms for the server's answer (0:
// no wait): 2038 to 2046 or 2008; for 2044 *failed_event names the event.
uint32_t open_shared_memory(const char *base_name, uint32_t wait_ms, VIO **vio_out,
                            uint32_t *system_error, const char **failed_event);

// Time-out of the pipe and shared-memory kinds, kept in milliseconds in the record.
void vio_local_set_timeout(VIO *vio, unsigned int which, uint32_t seconds);

// Installs the TLS transport's slots on a record set up as VIO_TYPE_TLS (net/vio_tls.cc).
void vio_install_tls_operations(VIO *vio);

}  // extern "C"
