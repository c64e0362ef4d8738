// Winsock behind platform/sockets.h.
//
// The error classes the library acts on are Winsock's own codes: WSAEINTR (10004) is an
// interruption, WSAEWOULDBLOCK (10035) would-block, WSAEINPROGRESS (10036) in-progress and
// WSAETIMEDOUT (10060) a time-out (also what a bounded wait that runs out reports). An end of
// stream sets the error to 0. Host look-ups report getaddrinfo's Winsock codes
// (WSAHOST_NOT_FOUND 11001 ...).
#include "platform/sockets.h"

#include "platform/socket_addresses.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <string.h>

namespace quarn::platform {

namespace {

// Wraps Winsock so that callers deal in xo_socket, plain results and the thread's last error. A
// client resolves a host, starts a connect on an address, finishes it if it is pending, then sends
// and receives; a server listens on loopback and accepts. Waits and polls are built on select,
// whose sets hold one socket each. Since most calls can overwrite the last error, code that cleans
// up after a failure saves it first and restores it. socket_startup has to succeed before the
// other calls work.
SOCKET handle_of(xo_socket sock) { return static_cast<SOCKET>(sock); }

// Keeps the two invalid values apart, so callers need to test only for XO_INVALID_SOCKET.
xo_socket socket_of(SOCKET s) {
  return s == INVALID_SOCKET ? XO_INVALID_SOCKET : static_cast<xo_socket>(s);
}

// Winsock counts in int; a larger size is cut, and the caller sees a short transfer.
int clamp_size(size_t size) { return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size); }

}  // namespace

// Returns the error code itself, because WSAGetLastError cannot be relied on when start-up fails.
// granted becomes 0 on failure. Each success needs its own socket_cleanup.
int socket_startup(unsigned int major, unsigned int minor, unsigned int *granted) {
  WSADATA data;
  int rc = WSAStartup(MAKEWORD(major, minor), &data);
  if (granted) *granted = rc == 0 ? data.wVersion : 0;
  return rc;
}

void socket_cleanup() { WSACleanup(); }

int socket_last_error() { return WSAGetLastError(); }

void socket_set_last_error(int code) { WSASetLastError(code); }

void socket_set_timed_out() { socket_set_last_error(WSAETIMEDOUT); }

SocketErrorClass socket_error_class(int code) {
  switch (code) {
    case WSAEINTR:
      return SocketErrorClass::kInterrupted;
    case WSAEWOULDBLOCK:
      return SocketErrorClass::kWouldBlock;
    case WSAEINPROGRESS:
      return SocketErrorClass::kInProgress;
    case WSAETIMEDOUT:
      return SocketErrorClass::kTimedOut;
    default:
      return SocketErrorClass::kOther;
  }
}

xo_socket socket_create_tcp() { return socket_of(::socket(AF_INET, SOCK_STREAM, 0)); }

xo_socket socket_create_stream(bool ipv6) {
  return socket_of(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0));
}

// Returns 0 or an error code. The list is emptied first, so a failed look-up leaves no old
// addresses. With numeric_only a host name is refused without asking a name server.
int socket_resolve(const char *host, unsigned int port, bool numeric_only, AddressList *out) {
  out->count = 0;
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = numeric_only ? AI_NUMERICHOST : 0;
  struct addrinfo *found = nullptr;
  // No service is passed, so the results carry no port; address_list_from is given it instead.
  int rc = ::getaddrinfo(host, nullptr, &hints, &found);
  if (rc != 0) return rc;  // getaddrinfo gives Winsock's own codes (WSAHOST_NOT_FOUND ...)
  const bool any = address_list_from(found, port, out);
  ::freeaddrinfo(found);
  // The look-up worked but no address was kept, which is reported as an error of its own.
  return any ? 0 : WSANO_DATA;
}

// Returns 0 when connected, 1 when pending and -1 on failure. Only after 1 does the socket stay
// non-blocking, and socket_connect_finish must then be called to settle it.
int socket_connect_start(xo_socket sock, const SocketAddress *address) {
  if (socket_set_nonblocking(sock, true) != 0) return -1;
  int rc = ::connect(handle_of(sock), reinterpret_cast<const struct sockaddr *>(address->bytes),
                     static_cast<int>(address->length));
  if (rc == 0) {
    socket_set_nonblocking(sock, false);
    return 0;
  }
  // Taken before the mode is switched back, which could replace it.
  int error = WSAGetLastError();
  if (error == WSAEWOULDBLOCK || error == WSAEINPROGRESS) return 1;
  socket_set_nonblocking(sock, false);
  WSASetLastError(error);
  return -1;
}

// Waits for a pending connect and makes the socket blocking again whatever the outcome. Returns 0,
// or -1 with the reason as last error; a negative timeout_ms waits without limit.
int socket_connect_finish(xo_socket sock, int timeout_ms) {
  SOCKET s = handle_of(sock);
  fd_set writable, failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  struct timeval tv;
  // select wants seconds and microseconds: 1500 ms become 1 s and 500000 us.
  tv.tv_sec = timeout_ms / 1000;
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  // A refused connect shows in the exception set, a completed one in the write set.
  int rc = ::select(0, nullptr, &writable, &failed, timeout_ms < 0 ? nullptr : &tv);
  int error = rc == 0 ? WSAETIMEDOUT : WSAGetLastError();
  if (rc > 0) {
    int length = sizeof error;
    error = 0;
    // Readiness alone does not tell success from failure; SO_ERROR holds the connect's own result.
    if (::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error), &length) != 0)
      error = WSAGetLastError();
    // The exception set reports a failure even when SO_ERROR gives none, so a code is supplied to
    // keep it from passing as success.
    if (error == 0 && FD_ISSET(s, &failed)) error = WSAECONNREFUSED;
  }
  socket_set_nonblocking(sock, false);
  if (rc > 0 && error == 0) return 0;
  // Set last, after the mode change, so the caller reads the connect's error.
  WSASetLastError(error);
  return -1;
}

// Returns 1 when ready, 0 on time-out and -1 on error. A negative timeout_ms waits without limit,
// and 0 only looks.
int socket_wait(xo_socket sock, bool write, int timeout_ms) {
  SOCKET s = handle_of(sock);
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(s, &ready);
  struct timeval tv;
  tv.tv_sec = timeout_ms / 1000;
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  // Winsock ignores the first argument, because its sets are lists of handles and not bit masks.
  int rc = ::select(0, write ? nullptr : &ready, write ? &ready : nullptr, nullptr,
                    timeout_ms < 0 ? nullptr : &tv);
  if (rc == SOCKET_ERROR) return -1;
  if (rc == 0) {
    WSASetLastError(WSAETIMEDOUT);
    return 0;
  }
  return 1;
}

// Returns a mask of kSocketReadable and kSocketWritable, 0 on time-out or -1 on error.
int socket_wait_either(xo_socket sock, int timeout_ms) {
  SOCKET s = handle_of(sock);
  fd_set readable, writable, failed;
  FD_ZERO(&readable);
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(s, &readable);
  FD_SET(s, &writable);
  FD_SET(s, &failed);
  struct timeval tv;
  tv.tv_sec = timeout_ms / 1000;
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  int rc = ::select(0, &readable, &writable, &failed, timeout_ms < 0 ? nullptr : &tv);
  if (rc == SOCKET_ERROR) return -1;
  if (rc == 0) return 0;
  int ready = 0;
  // An exceptional condition counts as readable, so the caller goes on to read and meets it there.
  if (FD_ISSET(s, &readable) || FD_ISSET(s, &failed)) ready |= kSocketReadable;
  if (FD_ISSET(s, &writable)) ready |= kSocketWritable;
  return ready;
}

ptrdiff_t socket_recv(xo_socket sock, void *buffer, size_t size) {
  int got = ::recv(handle_of(sock), static_cast<char *>(buffer), clamp_size(size), 0);
  // A zero count is no failure and Winsock sets no code for it; clearing keeps an older error from
  // being taken for this call's.
  if (got == 0) WSASetLastError(0);
  return got;
}

// May send less than size, so the caller has to continue from the returned count. -1 is an error.
ptrdiff_t socket_send(xo_socket sock, const void *buffer, size_t size) {
  return ::send(handle_of(sock), static_cast<const char *>(buffer), clamp_size(size), 0);
}

int socket_set_nonblocking(xo_socket sock, bool non_blocking) {
  u_long argument = non_blocking ? 1 : 0;
  return ::ioctlsocket(handle_of(sock), FIONBIO, &argument);
}

int socket_set_keepalive(xo_socket sock, bool on) {
  int value = on ? 1 : 0;
  return ::setsockopt(handle_of(sock), SOL_SOCKET, SO_KEEPALIVE,
                      reinterpret_cast<const char *>(&value), sizeof value);
}

int socket_set_nodelay(xo_socket sock) {
  int value = 1;
  return ::setsockopt(handle_of(sock), IPPROTO_TCP, TCP_NODELAY,
                      reinterpret_cast<const char *>(&value), sizeof value);
}

// Winsock takes a DWORD of milliseconds here, not a timeval; 0 means no time limit.
int socket_set_timeout(xo_socket sock, bool write, uint32_t milliseconds) {
  DWORD value = milliseconds;
  return ::setsockopt(handle_of(sock), SOL_SOCKET, write ? SO_SNDTIMEO : SO_RCVTIMEO,
                      reinterpret_cast<const char *>(&value), sizeof value);
}

int socket_peer_name(xo_socket sock, struct st_vio_inet_address *address) {
  struct sockaddr_storage peer;
  int length = sizeof peer;
  memset(&peer, 0, sizeof peer);
  if (::getpeername(handle_of(sock), reinterpret_cast<struct sockaddr *>(&peer), &length) != 0)
    return -1;
  return ipv4_of_peer(&peer, address);
}

int socket_shutdown(xo_socket sock) { return ::shutdown(handle_of(sock), SD_BOTH) == 0 ? 0 : -1; }

int socket_close(xo_socket sock) { return ::closesocket(handle_of(sock)) == 0 ? 0 : -1; }

// Unlike socket_wait, always passes a time limit, so timeout_ms must not be negative; 0 polls.
// Readable also covers a stream the peer has closed, where the next receive returns 0.
int socket_poll_readable(xo_socket sock, int timeout_ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(handle_of(sock), &readable);
  struct timeval tv;
  tv.tv_sec = timeout_ms / 1000;
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  int rc = ::select(0, &readable, nullptr, nullptr, &tv);
  if (rc == SOCKET_ERROR) return -1;
  return rc > 0 && FD_ISSET(handle_of(sock), &readable) ? 1 : 0;
}

int socket_poll_writable(xo_socket sock, int timeout_ms) {
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(handle_of(sock), &writable);
  struct timeval tv;
  tv.tv_sec = timeout_ms / 1000;
  tv.tv_usec = (timeout_ms % 1000) * 1000;
  int rc = ::select(0, nullptr, &writable, nullptr, &tv);
  if (rc == SOCKET_ERROR) return -1;
  return rc > 0 && FD_ISSET(handle_of(sock), &writable) ? 1 : 0;
}

// address is in network byte order, and text_out must hold VIO_ADDRESS_TEXT_SIZE characters. A
// failed conversion leaves an empty text.
void socket_address_text(uint32_t address, char *text_out) {
  struct in_addr in;
  in.s_addr = address;
  if (!::inet_ntop(AF_INET, &in, text_out, VIO_ADDRESS_TEXT_SIZE)) text_out[0] = '\0';
}

unsigned int socket_service_port(const char *service, const char *protocol) {
  struct servent *entry = ::getservbyname(service, protocol);
  // s_port is in network order: 443 (0x01BB) reads as 0xBB01 on a little-endian machine until
  // ntohs swaps it. An unknown service gives 0.
  return entry ? ntohs(static_cast<u_short>(entry->s_port)) : 0;
}

xo_socket socket_listen_loopback(unsigned int port, int backlog, bool ipv6) {
  SOCKET s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return XO_INVALID_SOCKET;
  struct sockaddr_storage address;
  const int length = static_cast<int>(loopback_address(port, ipv6, &address));
  if (::bind(s, reinterpret_cast<struct sockaddr *>(&address), length) != 0 ||
      ::listen(s, backlog) != 0) {
    // closesocket may overwrite the reason for the failed bind or listen.
    int saved = WSAGetLastError();
    ::closesocket(s);
    WSASetLastError(saved);
    return XO_INVALID_SOCKET;
  }
  return socket_of(s);
}

// After a bind to port 0 this tells which port the system chose. 0 means failure.
unsigned int socket_local_port(xo_socket sock) {
  struct sockaddr_storage address;
  int length = sizeof address;
  if (::getsockname(handle_of(sock), reinterpret_cast<struct sockaddr *>(&address), &length) != 0)
    return 0;
  return port_of(&address);
}

xo_socket socket_accept(xo_socket listener) {
  return socket_of(::accept(handle_of(listener), nullptr, nullptr));
}

}  // namespace quarn::platform
