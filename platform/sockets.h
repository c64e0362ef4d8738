// Platform interface part: BSD sockets on POSIX, Winsock on Windows. Include
// platform/platform.h.
//
// Sockets travel as xo_socket (64 bits; XO_INVALID_SOCKET when none). Error codes are the
// system's own (errno values on POSIX, WSA codes on Windows); code above the platform layer
// never compares them with numbers, it asks socket_error_class.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "quarn/base.h"
#include "quarn/net.h"

namespace quarn::platform {

// The classes of socket error the library acts on.
enum class SocketErrorClass {
  kOther,        // a hard failure (including end of stream, which leaves the error 0)
  kInterrupted,  // a signal interrupted the call
  kWouldBlock,   // non-blocking socket, or a receive/send time-out on POSIX
  kInProgress,   // an operation is still in progress
  kTimedOut,     // the time-out of the operation passed
};

// Starts and stops the sockets layer (WSAStartup/WSACleanup on Windows; nothing on POSIX).
// socket_startup asks for version major.minor and returns 0 on success with the granted version
// in *granted (major in the low byte, minor in the high byte, as the system gives it).
int socket_startup(unsigned int major, unsigned int minor, unsigned int *granted);
void socket_cleanup();

// The calling thread's last socket error, and a way to set it.
int socket_last_error();
void socket_set_last_error(int code);
SocketErrorClass socket_error_class(int code);

// A new IPv4 stream socket, or XO_INVALID_SOCKET (with the error in socket_last_error).
xo_socket socket_create_tcp();
// 0 on success, -1 on failure.
int socket_connect(xo_socket sock, const struct st_vio_inet_address *address,
                   unsigned int address_length);
// Bytes received (0 at end of stream, which also sets the last error to 0), or -1.
ptrdiff_t socket_recv(xo_socket sock, void *buffer, size_t size);
// Bytes sent, or -1.
ptrdiff_t socket_send(xo_socket sock, const void *buffer, size_t size);
// FIONBIO; 0 on success.
int socket_set_nonblocking(xo_socket sock, bool non_blocking);
// setsockopt helpers; 0 on success.
int socket_set_keepalive(xo_socket sock, bool on);
int socket_set_nodelay(xo_socket sock);
// Receive (write = false) or send time-out in milliseconds; 0 means none.
int socket_set_timeout(xo_socket sock, bool write, uint32_t milliseconds);
// getpeername into an IPv4 address record; 0 on success.
int socket_peer_name(xo_socket sock, struct st_vio_inet_address *address);
// shutdown of both directions and close; 0 on success.
int socket_shutdown(xo_socket sock);
int socket_close(xo_socket sock);
// Waits at most timeout_ms (0: no wait) for data to read: 1 readable, 0 nothing, -1 error.
int socket_poll_readable(xo_socket sock, int timeout_ms);
// Waits at most timeout_ms for room to write: 1 writable, 0 not in time, -1 error.
int socket_poll_writable(xo_socket sock, int timeout_ms);

// inet_addr: the IPv4 address (network order) of a dotted text, or 0xFFFFFFFF.
uint32_t socket_parse_ipv4(const char *text);

// A host entry as the system resolver gives it. The system's result is static: the caller
// serialises the look-up and the use of the entry (host_lookup_lock).
struct HostEntry {
  int family;                 // an address family; compare with socket_family_inet()
  int address_length;         // bytes per address
  char *const *address_list;  // null-terminated list of addresses in network order
};
int socket_family_inet();
// gethostbyname: the entry or null, with the resolver's error in *error_out.
const HostEntry *socket_resolve_host(const char *name, int *error_out);
// inet_ntoa into text_out (VIO_ADDRESS_TEXT_SIZE bytes); the caller serialises it.
void socket_address_text(uint32_t address, char *text_out);
// getservbyname: the port (host order) of a service, or 0 when the system does not know it.
unsigned int socket_service_port(const char *service, const char *protocol);

// For tests and test peers: a loopback listener on port (0: the system picks), its port,
// accept, and a connected pair of loopback sockets.
xo_socket socket_listen_loopback(unsigned int port, int backlog);
unsigned int socket_local_port(xo_socket sock);
xo_socket socket_accept(xo_socket listener);
int socket_loopback_pair(xo_socket pair[2]);

}  // namespace quarn::platform
