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
// Sets the last error to the system's time-out code (what a bounded wait reports when it ends).
void socket_set_timed_out();
SocketErrorClass socket_error_class(int code);

// A new IPv4 stream socket, or XO_INVALID_SOCKET (with the error in socket_last_error).
xo_socket socket_create_tcp();

// One address of a host, as the resolver gives it: the system's socket address record (IPv4 or
// IPv6) with the port filled in.
struct SocketAddress {
  bool ipv6;            // an IPv6 address (else IPv4)
  unsigned int length;  // bytes used of bytes[]
  alignas(8) unsigned char bytes[28];
};
// The addresses of one host, in the resolver's order (the first kMaxAddresses of them).
struct AddressList {
  static constexpr int kMaxAddresses = 16;
  int count;
  SocketAddress items[kMaxAddresses];
};
// Resolves host (a name, a dotted IPv4 address or an IPv6 literal without brackets) for a TCP
// connect to port, any family (getaddrinfo). numeric_only: only literals, no name service.
// 0 with the addresses in *out (at least one), else the resolver's error: the host-lookup codes
// on POSIX (1 host not found, 2 try again, 3 no recovery, 4 no address), the WSA code on
// Windows.
int socket_resolve(const char *host, unsigned int port, bool numeric_only, AddressList *out);
// A new TCP socket for IPv6 or IPv4 addresses, or XO_INVALID_SOCKET.
xo_socket socket_create_stream(bool ipv6);

// The connect of a stream socket in two steps, so that the wait can be bounded or left to a
// caller's own loop. socket_connect_start switches the socket to non-blocking mode and starts
// connecting: 0 connected already, 1 in progress, -1 failed (socket_last_error says why).
int socket_connect_start(xo_socket sock, const SocketAddress *address);
// Waits at most timeout_ms (negative: no limit) for a started connect to end and switches the
// socket back to blocking mode: 0 connected, -1 refused, failed or timed out (the last error is
// the connect's own error, or the system's time-out code when the wait ran out).
int socket_connect_finish(xo_socket sock, int timeout_ms);
// Waits at most timeout_ms (negative: no limit) until the socket can be read (write = false) or
// written: 1 ready, 0 timed out (the last error is then the system's time-out code), -1 error.
int socket_wait(xo_socket sock, bool write, int timeout_ms);
// Waits at most timeout_ms (negative: no limit) until the socket can be read or written: a sum
// of kSocketReadable and kSocketWritable, 0 when timed out, -1 on error.
constexpr int kSocketReadable = 1;
constexpr int kSocketWritable = 2;
int socket_wait_either(xo_socket sock, int timeout_ms);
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
// getpeername into an IPv4 address record; 0 on success. An IPv6 peer that is an IPv4-mapped
// address is given as that IPv4 address; another IPv6 peer fails (the record has no room).
int socket_peer_name(xo_socket sock, struct st_vio_inet_address *address);
// shutdown of both directions and close; 0 on success.
int socket_shutdown(xo_socket sock);
int socket_close(xo_socket sock);
// Waits at most timeout_ms (0: no wait) for data to read: 1 readable, 0 nothing, -1 error.
int socket_poll_readable(xo_socket sock, int timeout_ms);
// Waits at most timeout_ms for room to write: 1 writable, 0 not in time, -1 error.
int socket_poll_writable(xo_socket sock, int timeout_ms);

// inet_ntop of an IPv4 address (network order) into text_out (VIO_ADDRESS_TEXT_SIZE bytes).
void socket_address_text(uint32_t address, char *text_out);
// getservbyname: the port (host order) of a service, or 0 when the system does not know it.
unsigned int socket_service_port(const char *service, const char *protocol);

// For tests and test peers: a loopback listener on port (0: the system picks; ipv6: on ::1
// instead of 127.0.0.1), its port, accept, and a connected pair of loopback sockets.
xo_socket socket_listen_loopback(unsigned int port, int backlog, bool ipv6 = false);
unsigned int socket_local_port(xo_socket sock);
xo_socket socket_accept(xo_socket listener);
int socket_loopback_pair(xo_socket pair[2]);

}  // namespace quarn::platform
