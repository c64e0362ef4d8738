// OpenSSL's own socket BIO writes with a plain write(), so a server that has gone would end the
// application with SIGPIPE. This one goes through the platform's socket calls (send without the
// signal) and asks OpenSSL to retry where a non-blocking socket would block.
#include "net/tls_openssl_bio.h"

#include <stdint.h>

#include "platform/sockets.h"

namespace pf = quarn::platform;

namespace {

xo_socket socket_of(BIO *bio) {
  return static_cast<xo_socket>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

bool should_retry() {
  pf::SocketErrorClass kind = pf::socket_error_class(pf::socket_last_error());
  return kind == pf::SocketErrorClass::kWouldBlock || kind == pf::SocketErrorClass::kInterrupted;
}

int bio_write(BIO *bio, const char *data, int length) {
  BIO_clear_retry_flags(bio);
  ptrdiff_t sent = pf::socket_send(socket_of(bio), data, static_cast<size_t>(length));
  if (sent >= 0) return static_cast<int>(sent);
  if (should_retry()) BIO_set_retry_write(bio);
  return -1;
}

int bio_read(BIO *bio, char *data, int length) {
  BIO_clear_retry_flags(bio);
  ptrdiff_t got = pf::socket_recv(socket_of(bio), data, static_cast<size_t>(length));
  if (got >= 0) return static_cast<int>(got);
  if (should_retry()) BIO_set_retry_read(bio);
  return -1;
}

int bio_puts(BIO *bio, const char *text) {
  int length = 0;
  while (text[length] != '\0') length++;
  return bio_write(bio, text, length);
}

long bio_ctrl(BIO *, int command, long, void *) {
  return command == BIO_CTRL_FLUSH ? 1 : 0;  // writes are not buffered here
}

int bio_create(BIO *bio) {
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD *make_method() {
  BIO_METHOD *method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "quarn socket");
  if (method == nullptr) return nullptr;
  BIO_meth_set_write(method, bio_write);
  BIO_meth_set_read(method, bio_read);
  BIO_meth_set_puts(method, bio_puts);
  BIO_meth_set_ctrl(method, bio_ctrl);
  BIO_meth_set_create(method, bio_create);
  return method;
}

}  // namespace

namespace quarn::tls_backend {

BIO *new_socket_bio(xo_socket sock) {
  static BIO_METHOD *const method = make_method();  // for the process's life, as OpenSSL's own
  if (method == nullptr) return nullptr;
  BIO *bio = BIO_new(method);
  if (bio != nullptr) BIO_set_data(bio, reinterpret_cast<void *>(static_cast<intptr_t>(sock)));
  return bio;
}

}  // namespace quarn::tls_backend
