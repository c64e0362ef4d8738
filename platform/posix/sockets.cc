// BSD sockets behind platform/sockets.h.
//
// Error mapping onto the classes the library acts on: EINTR is an interruption; EAGAIN and
// EWOULDBLOCK (also what a receive or send time-out reports here) are would-block; EINPROGRESS
// and EALREADY are in-progress; ETIMEDOUT is a time-out. Every other errno is a hard failure.
// An end of stream sets the error to 0, so a closed peer is never mistaken for a time-out.
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

static_assert(sizeof(struct st_vio_inet_address) == sizeof(struct sockaddr_in));

namespace quarn::platform {

namespace {

int fd_of(xo_socket sock) { return static_cast<int>(sock); }

xo_socket socket_of(int fd) { return fd < 0 ? XO_INVALID_SOCKET : static_cast<xo_socket>(fd); }

// The static result of socket_resolve_host; guarded by the caller's host_lookup_lock.
HostEntry resolved_entry;

}  // namespace

int socket_startup(unsigned int major, unsigned int minor, unsigned int *granted) {
  if (granted) *granted = (major & 0xFF) | ((minor & 0xFF) << 8);
  return 0;
}

void socket_cleanup() {}

int socket_last_error() { return errno; }

void socket_set_last_error(int code) { errno = code; }

SocketErrorClass socket_error_class(int code) {
  switch (code) {
    case EINTR: return SocketErrorClass::kInterrupted;
#if EAGAIN != EWOULDBLOCK
    case EWOULDBLOCK:
#endif
    case EAGAIN: return SocketErrorClass::kWouldBlock;
    case EINPROGRESS:
    case EALREADY: return SocketErrorClass::kInProgress;
    case ETIMEDOUT: return SocketErrorClass::kTimedOut;
    default: return SocketErrorClass::kOther;
  }
}

xo_socket socket_create_tcp() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return socket_of(fd);
}

int socket_connect(xo_socket sock, const struct st_vio_inet_address *address,
                   unsigned int address_length) {
  int rc = ::connect(fd_of(sock), reinterpret_cast<const struct sockaddr *>(address),
                     static_cast<socklen_t>(address_length));
  return rc == 0 ? 0 : -1;
}

ptrdiff_t socket_recv(xo_socket sock, void *buffer, size_t size) {
  ssize_t got = ::recv(fd_of(sock), buffer, size, 0);
  if (got == 0) errno = 0;
  return got;
}

ptrdiff_t socket_send(xo_socket sock, const void *buffer, size_t size) {
  // A peer that has gone must give an error, not end the application with SIGPIPE.
  return ::send(fd_of(sock), buffer, size, MSG_NOSIGNAL);
}

int socket_set_nonblocking(xo_socket sock, bool non_blocking) {
  int argument = non_blocking ? 1 : 0;
  return ::ioctl(fd_of(sock), FIONBIO, &argument);
}

int socket_set_keepalive(xo_socket sock, bool on) {
  int value = on ? 1 : 0;
  return ::setsockopt(fd_of(sock), SOL_SOCKET, SO_KEEPALIVE, &value, sizeof value);
}

int socket_set_nodelay(xo_socket sock) {
  int value = 1;
  return ::setsockopt(fd_of(sock), IPPROTO_TCP, TCP_NODELAY, &value, sizeof value);
}

int socket_set_timeout(xo_socket sock, bool write, uint32_t milliseconds) {
  struct timeval tv;
  tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
  tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  return ::setsockopt(fd_of(sock), SOL_SOCKET, write ? SO_SNDTIMEO : SO_RCVTIMEO, &tv, sizeof tv);
}

int socket_peer_name(xo_socket sock, struct st_vio_inet_address *address) {
  struct sockaddr_in peer;
  socklen_t length = sizeof peer;
  memset(&peer, 0, sizeof peer);
  if (::getpeername(fd_of(sock), reinterpret_cast<struct sockaddr *>(&peer), &length) != 0)
    return -1;
  memcpy(address, &peer, sizeof peer);
  return 0;
}

int socket_shutdown(xo_socket sock) { return ::shutdown(fd_of(sock), SHUT_RDWR) == 0 ? 0 : -1; }

int socket_close(xo_socket sock) { return ::close(fd_of(sock)) == 0 ? 0 : -1; }

int socket_poll_readable(xo_socket sock, int timeout_ms) {
  struct pollfd entry;
  entry.fd = fd_of(sock);
  entry.events = POLLIN;
  entry.revents = 0;
  int rc = ::poll(&entry, 1, timeout_ms);
  if (rc < 0) return -1;
  return rc > 0 && (entry.revents & (POLLIN | POLLHUP | POLLERR)) ? 1 : 0;
}

int socket_poll_writable(xo_socket sock, int timeout_ms) {
  struct pollfd entry;
  entry.fd = fd_of(sock);
  entry.events = POLLOUT;
  entry.revents = 0;
  int rc = ::poll(&entry, 1, timeout_ms);
  if (rc < 0) return -1;
  return rc > 0 && (entry.revents & (POLLOUT | POLLHUP | POLLERR)) ? 1 : 0;
}

uint32_t socket_parse_ipv4(const char *text) {
  return static_cast<uint32_t>(::inet_addr(text));
}

int socket_family_inet() { return AF_INET; }

const HostEntry *socket_resolve_host(const char *name, int *error_out) {
  struct hostent *entry = ::gethostbyname(name);
  if (error_out) *error_out = entry ? 0 : h_errno;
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
  size_t length = strlen(text);
  if (length >= VIO_ADDRESS_TEXT_SIZE) length = VIO_ADDRESS_TEXT_SIZE - 1;
  memcpy(text_out, text, length);
  text_out[length] = '\0';
}

unsigned int socket_service_port(const char *service, const char *protocol) {
  struct servent *entry = ::getservbyname(service, protocol);
  return entry ? ntohs(static_cast<uint16_t>(entry->s_port)) : 0;
}

xo_socket socket_listen_loopback(unsigned int port, int backlog) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return XO_INVALID_SOCKET;
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  struct sockaddr_in address;
  memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(fd, backlog) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return XO_INVALID_SOCKET;
  }
  return socket_of(fd);
}

unsigned int socket_local_port(xo_socket sock) {
  struct sockaddr_in address;
  socklen_t length = sizeof address;
  if (::getsockname(fd_of(sock), reinterpret_cast<struct sockaddr *>(&address), &length) != 0)
    return 0;
  return ntohs(address.sin_port);
}

xo_socket socket_accept(xo_socket listener) {
  int fd;
  do {
    fd = ::accept4(fd_of(listener), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return socket_of(fd);
}

}  // namespace quarn::platform
