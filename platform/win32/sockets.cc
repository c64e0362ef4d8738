// Winsock behind platform/sockets.h.
//
// The error classes the library acts on are Winsock's own codes: WSAEINTR (10004) is an
// interruption, WSAEWOULDBLOCK (10035) would-block, WSAEINPROGRESS (10036) in-progress and
// WSAETIMEDOUT (10060) a time-out. An end of stream sets the error to 0.
#include "platform/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <string.h>

static_assert(sizeof(struct st_vio_inet_address) == sizeof(struct sockaddr_in));

namespace quarn::platform {

namespace {

SOCKET handle_of(xo_socket sock) { return static_cast<SOCKET>(sock); }

xo_socket socket_of(SOCKET s) {
  return s == INVALID_SOCKET ? XO_INVALID_SOCKET : static_cast<xo_socket>(s);
}

int clamp_size(size_t size) { return size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size); }

HostEntry resolved_entry;

}  // namespace

int socket_startup(unsigned int major, unsigned int minor, unsigned int *granted) {
  WSADATA data;
  int rc = WSAStartup(MAKEWORD(major, minor), &data);
  if (granted) *granted = rc == 0 ? data.wVersion : 0;
  return rc;
}

void socket_cleanup() { WSACleanup(); }

int socket_last_error() { return WSAGetLastError(); }

void socket_set_last_error(int code) { WSASetLastError(code); }

SocketErrorClass socket_error_class(int code) {
  switch (code) {
    case WSAEINTR: return SocketErrorClass::kInterrupted;
    case WSAEWOULDBLOCK: return SocketErrorClass::kWouldBlock;
    case WSAEINPROGRESS: return SocketErrorClass::kInProgress;
    case WSAETIMEDOUT: return SocketErrorClass::kTimedOut;
    default: return SocketErrorClass::kOther;
  }
}

xo_socket socket_create_tcp() { return socket_of(::socket(AF_INET, SOCK_STREAM, 0)); }

int socket_connect(xo_socket sock, const struct st_vio_inet_address *address,
                   unsigned int address_length) {
  int rc = ::connect(handle_of(sock), reinterpret_cast<const struct sockaddr *>(address),
                     static_cast<int>(address_length));
  return rc == 0 ? 0 : -1;
}

ptrdiff_t socket_recv(xo_socket sock, void *buffer, size_t size) {
  int got = ::recv(handle_of(sock), static_cast<char *>(buffer), clamp_size(size), 0);
  if (got == 0) WSASetLastError(0);
  return got;
}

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

int socket_set_timeout(xo_socket sock, bool write, uint32_t milliseconds) {
  DWORD value = milliseconds;
  return ::setsockopt(handle_of(sock), SOL_SOCKET, write ? SO_SNDTIMEO : SO_RCVTIMEO,
                      reinterpret_cast<const char *>(&value), sizeof value);
}

int socket_peer_name(xo_socket sock, struct st_vio_inet_address *address) {
  struct sockaddr_in peer;
  int length = sizeof peer;
  memset(&peer, 0, sizeof peer);
  if (::getpeername(handle_of(sock), reinterpret_cast<struct sockaddr *>(&peer), &length) != 0)
    return -1;
  memcpy(address, &peer, sizeof peer);
  return 0;
}

int socket_shutdown(xo_socket sock) { return ::shutdown(handle_of(sock), SD_BOTH) == 0 ? 0 : -1; }

int socket_close(xo_socket sock) { return ::closesocket(handle_of(sock)) == 0 ? 0 : -1; }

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

uint32_t socket_parse_ipv4(const char *text) { return static_cast<uint32_t>(::inet_addr(text)); }

int socket_family_inet() { return AF_INET; }

const HostEntry *socket_resolve_host(const char *name, int *error_out) {
  struct hostent *entry = ::gethostbyname(name);
  if (error_out) *error_out = WSAGetLastError();
  if (!entry) return nullptr;
  resolved_entry.family = entry->h_addrtype;
  resolved_entry.address_length = entry->h_length;
  resolved_entry.address_list = entry->h_addr_list;
  return &resolved_entry;
}

void socket_address_text(uint32_t address, char *text_out) {
  struct in_addr in;
  in.s_addr = address;
  const char *text = ::inet_ntoa(in);
  size_t length = text ? strlen(text) : 0;
  if (length >= VIO_ADDRESS_TEXT_SIZE) length = VIO_ADDRESS_TEXT_SIZE - 1;
  if (length) memcpy(text_out, text, length);
  text_out[length] = '\0';
}

unsigned int socket_service_port(const char *service, const char *protocol) {
  struct servent *entry = ::getservbyname(service, protocol);
  return entry ? ntohs(static_cast<u_short>(entry->s_port)) : 0;
}

xo_socket socket_listen_loopback(unsigned int port, int backlog) {
  SOCKET s = ::socket(AF_INET, SOCK_STREAM, 0);
  if (s == INVALID_SOCKET) return XO_INVALID_SOCKET;
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(s, backlog) != 0) {
    int saved = WSAGetLastError();
    ::closesocket(s);
    WSASetLastError(saved);
    return XO_INVALID_SOCKET;
  }
  return socket_of(s);
}

unsigned int socket_local_port(xo_socket sock) {
  struct sockaddr_in address;
  int length = sizeof address;
  if (::getsockname(handle_of(sock), reinterpret_cast<struct sockaddr *>(&address), &length) != 0)
    return 0;
  return ntohs(address.sin_port);
}

xo_socket socket_accept(xo_socket listener) {
  return socket_of(::accept(handle_of(listener), nullptr, nullptr));
}

}  // namespace quarn::platform
