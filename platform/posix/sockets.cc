// BSD sockets behind platform/sockets.h.
//
// Error mapping onto the classes the library acts on: EINTR is an interruption; EAGAIN and
// EWOULDBLOCK (also what a receive or send time-out reports here) are would-block; EINPROGRESS
// and EALREADY are in-progress; ETIMEDOUT is a time-out (also what a bounded wait that runs out
// reports). Every other errno is a hard failure. An end of stream sets the error to 0, so a
// closed peer is never mistaken for a time-out. Host look-ups report the classic host-lookup
// codes (HOST_NOT_FOUND 1, TRY_AGAIN 2, NO_RECOVERY 3, NO_DATA 4) for getaddrinfo's errors.
#include "platform/sockets.h"

#include "platform/socket_addresses.h"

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
#include <time.h>
#include <unistd.h>

namespace quarn::platform {

namespace {

int fd_of(xo_socket sock) { return static_cast<int>(sock); }

// Folds every negative result of socket or accept4 into the one invalid handle and leaves errno
// alone, so socket_last_error still gives the cause.
xo_socket socket_of(int fd) { return fd < 0 ? XO_INVALID_SOCKET : static_cast<xo_socket>(fd); }

// getaddrinfo's errors as the host-lookup codes the resolver has always reported here.
int lookup_error_of(int gai_error) {
  // The two guarded codes are not defined by every C library, hence the #ifdef around each label.
  switch (gai_error) {
    case EAI_AGAIN:
      return TRY_AGAIN;
    case EAI_FAIL:
      return NO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
      return NO_DATA;
    // Everything else lands here, so a local failure such as EAI_MEMORY is also reported as an
    // unknown host.
    default:
      return HOST_NOT_FOUND;
  }
}

}  // namespace

int socket_startup(unsigned int major, unsigned int minor, unsigned int *granted) {
  // Packs the requested version with the major number in the low byte: major 2, minor 1 gives
  // 0x0102. Whatever is asked for is granted.
  if (granted) *granted = (major & 0xFF) | ((minor & 0xFF) << 8);
  return 0;
}

void socket_cleanup() {}

// errno belongs to the calling thread and later calls may overwrite it, so read it straight after
// the failure.
int socket_last_error() { return errno; }

void socket_set_last_error(int code) { errno = code; }

void socket_set_timed_out() { socket_set_last_error(ETIMEDOUT); }

SocketErrorClass socket_error_class(int code) {
  switch (code) {
    case EINTR:
      return SocketErrorClass::kInterrupted;
#if EAGAIN != EWOULDBLOCK
    // Where the two constants are equal, as on Linux, a second label with the same value would not
    // compile.
    case EWOULDBLOCK:
#endif
    case EAGAIN:
      return SocketErrorClass::kWouldBlock;
    case EINPROGRESS:
    case EALREADY:
      return SocketErrorClass::kInProgress;
    case ETIMEDOUT:
      return SocketErrorClass::kTimedOut;
    default:
      return SocketErrorClass::kOther;
  }
}

xo_socket socket_create_tcp() {
  // SOCK_CLOEXEC sets the flag as the descriptor is made, so a program started by another thread
  // at that moment cannot inherit the connection.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  return socket_of(fd);
}

xo_socket socket_create_stream(bool ipv6) {
  return socket_of(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

// Returns 0 or a host-lookup code, not an errno value. The list is emptied first, so a failed
// look-up leaves no addresses in it.
int socket_resolve(const char *host, unsigned int port, bool numeric_only, AddressList *out) {
  out->count = 0;
  struct addrinfo hints;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  // AI_NUMERICHOST accepts literal addresses only, so no name server is asked.
  hints.ai_flags = numeric_only ? AI_NUMERICHOST : 0;
  struct addrinfo *found = nullptr;
  int rc = ::getaddrinfo(host, nullptr, &hints, &found);
  if (rc != 0) return lookup_error_of(rc);
  // The results carry no port because no service was passed, so the port goes in here. The copying
  // must come before freeaddrinfo releases the list.
  const bool any = address_list_from(found, port, out);
  ::freeaddrinfo(found);
  return any ? 0 : NO_DATA;
}

// Returns 0 when connected, 1 when the attempt is still running and -1 on failure. After 1 the
// socket stays non-blocking until socket_connect_finish switches it back.
int socket_connect_start(xo_socket sock, const SocketAddress *address) {
  int fd = fd_of(sock);
  if (socket_set_nonblocking(sock, true) != 0) return -1;
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const struct sockaddr *>(address->bytes),
                   static_cast<socklen_t>(address->length));
  } while (rc != 0 && errno == EINTR);
  if (rc == 0) {
    socket_set_nonblocking(sock, false);
    return 0;
  }
  if (errno == EINPROGRESS) return 1;
  // Switching the mode back is a system call that can change errno, so the reason for the failed
  // connect is kept across it.
  int error = errno;
  socket_set_nonblocking(sock, false);
  errno = error;
  return -1;
}

int socket_connect_finish(xo_socket sock, int timeout_ms) {
  int fd = fd_of(sock);
  int ready = socket_wait(sock, true, timeout_ms);
  // Taken before any other call: after a time-out this is the ETIMEDOUT set by socket_wait, after
  // a failed poll it is poll's own error.
  int error = errno;
  if (ready > 0) {
    // Ready means only that the attempt has ended. SO_ERROR tells how: 0 is a connection, while a
    // refused one gives ready 1 with ECONNREFUSED here, and so -1.
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  }
  socket_set_nonblocking(sock, false);
  if (ready > 0 && error == 0) return 0;
  errno = error;
  return -1;
}

int socket_wait(xo_socket sock, bool write, int timeout_ms) {
  struct pollfd entry;
  entry.fd = fd_of(sock);
  entry.events = write ? POLLOUT : POLLIN;
  entry.revents = 0;
  // An interrupted wait goes on for what is left of the time, not for all of it again.
  struct timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  int left = timeout_ms < 0 ? -1 : timeout_ms;
  int rc;
  while ((rc = ::poll(&entry, 1, left)) < 0 && errno == EINTR) {
    if (timeout_ms < 0) continue;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still adds up: from 10.9 s to 11.1 s is 1000 - 800 =
    // 200 ms, which leaves 300 of 500.
    long long spent =
        (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
    // Stops at 0, since poll takes a negative time as waiting without end.
    left = spent >= timeout_ms ? 0 : static_cast<int>(timeout_ms - spent);
  }
  if (rc < 0) return -1;
  if (rc == 0) {
    errno = ETIMEDOUT;
    return 0;
  }
  return 1;
}

// Returns a mask in which both bits may be set, or 0 on a time-out; unlike socket_wait it does not
// set ETIMEDOUT then.
int socket_wait_either(xo_socket sock, int timeout_ms) {
  struct pollfd entry;
  entry.fd = fd_of(sock);
  entry.events = POLLIN | POLLOUT;
  entry.revents = 0;
  int rc;
  while ((rc = ::poll(&entry, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  if (rc < 0) return -1;
  if (rc == 0) return 0;
  int ready = 0;
  // A closed or failed socket counts as readable: the read then reports it.
  if (entry.revents & (POLLIN | POLLHUP | POLLERR)) ready |= kSocketReadable;
  if (entry.revents & POLLOUT) ready |= kSocketWritable;
  return ready;
}

ptrdiff_t socket_recv(xo_socket sock, void *buffer, size_t size) {
  ssize_t got = ::recv(fd_of(sock), buffer, size, 0);
  // recv leaves errno untouched at the end of the stream, so an EAGAIN from an earlier call could
  // still be standing there.
  if (got == 0) errno = 0;
  return got;
}

// May take fewer bytes than asked; the caller has to send the rest.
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
  // 2500 ms becomes 2 s and 500000 us. Zero in both fields means no time limit.
  tv.tv_sec = static_cast<time_t>(milliseconds / 1000);
  tv.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
  return ::setsockopt(fd_of(sock), SOL_SOCKET, write ? SO_SNDTIMEO : SO_RCVTIMEO, &tv, sizeof tv);
}

int socket_peer_name(xo_socket sock, struct st_vio_inet_address *address) {
  struct sockaddr_storage peer;
  socklen_t length = sizeof peer;
  memset(&peer, 0, sizeof peer);
  if (::getpeername(fd_of(sock), reinterpret_cast<struct sockaddr *>(&peer), &length) != 0)
    return -1;
  return ipv4_of_peer(&peer, address);
}

// Ends both directions but keeps the descriptor, which socket_close must still release.
int socket_shutdown(xo_socket sock) { return ::shutdown(fd_of(sock), SHUT_RDWR) == 0 ? 0 : -1; }

// Not repeated on EINTR: Linux has already freed the number, and a second close could hit a
// descriptor another thread has just opened.
int socket_close(xo_socket sock) { return ::close(fd_of(sock)) == 0 ? 0 : -1; }

int socket_poll_readable(xo_socket sock, int timeout_ms) {
  struct pollfd entry;
  entry.fd = fd_of(sock);
  entry.events = POLLIN;
  entry.revents = 0;
  // An interrupted poll is not resumed here; it returns -1 with EINTR.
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
  // A hang-up or error counts as writable, so the next send reports it.
  return rc > 0 && (entry.revents & (POLLOUT | POLLHUP | POLLERR)) ? 1 : 0;
}

void socket_address_text(uint32_t address, char *text_out) {
  struct in_addr in;
  in.s_addr = address;
  if (!::inet_ntop(AF_INET, &in, text_out, VIO_ADDRESS_TEXT_SIZE)) text_out[0] = '\0';
}

unsigned int socket_service_port(const char *service, const char *protocol) {
  struct servent *entry = ::getservbyname(service, protocol);
  // s_port is an int holding 16 bits in network order, so it is narrowed before the swap. An
  // unknown service gives 0.
  return entry ? ntohs(static_cast<uint16_t>(entry->s_port)) : 0;
}

xo_socket socket_listen_loopback(unsigned int port, int backlog, bool ipv6) {
  int fd = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return XO_INVALID_SOCKET;
  // Lets the port be bound again while old connections on it are still in TIME_WAIT.
  int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  struct sockaddr_storage address;
  const socklen_t length = static_cast<socklen_t>(loopback_address(port, ipv6, &address));
  if (::bind(fd, reinterpret_cast<struct sockaddr *>(&address), length) != 0 ||
      ::listen(fd, backlog) != 0) {
    // close may change errno, and the caller needs the error from bind or listen.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return XO_INVALID_SOCKET;
  }
  return socket_of(fd);
}

// Asks the kernel for the bound port, which is how to learn it after binding to port 0. Returns 0
// on failure.
unsigned int socket_local_port(xo_socket sock) {
  struct sockaddr_storage address;
  socklen_t length = sizeof address;
  if (::getsockname(fd_of(sock), reinterpret_cast<struct sockaddr *>(&address), &length) != 0)
    return 0;
  return port_of(&address);
}

xo_socket socket_accept(xo_socket listener) {
  int fd;
  do {
    // An accepted socket does not inherit close-on-exec from the listener, so it is requested
    // again.
    fd = ::accept4(fd_of(listener), nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return socket_of(fd);
}

}  // namespace quarn::platform
