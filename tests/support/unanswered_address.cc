/*
 * Listens on loopback, never accepts, and connects to itself until one connect stays pending.
 * Those sockets stay open until destruction, because closing them could free places in the queue.
 */
#include "tests/support/unanswered_address.h"

#include "platform/sockets.h"

namespace quarn_test {

namespace pf = quarn::platform;

UnansweredAddress::UnansweredAddress() {
  listener_ = pf::socket_listen_loopback(0, 0);
  if (listener_ == XO_INVALID_SOCKET) return;
  port_ = pf::socket_local_port(listener_);
  pf::AddressList address;
  if (pf::socket_resolve("127.0.0.1", port_, true, &address) != 0) return;
  // The queue takes a system-dependent few; the first connect that stays pending shows it full.
  for (int i = 0; i < 64 && !ok_; ++i) {
    xo_socket filler = pf::socket_create_tcp();
    if (filler == XO_INVALID_SOCKET) return;
    fillers_.push_back(filler);
    int started = pf::socket_connect_start(filler, &address.items[0]);
    if (started < 0) return;
    // A connect that finishes has taken a place, so the loop goes on. Only a timeout sets ok_;
    // another failure leaves it false.
    if (started > 0 && pf::socket_connect_finish(filler, 300) != 0) {
      ok_ = pf::socket_error_class(pf::socket_last_error()) == pf::SocketErrorClass::kTimedOut;
      return;
    }
  }
}

UnansweredAddress::~UnansweredAddress() {
  for (xo_socket filler : fillers_) pf::socket_close(filler);
  if (listener_ != XO_INVALID_SOCKET) pf::socket_close(listener_);
}

}  // namespace quarn_test
