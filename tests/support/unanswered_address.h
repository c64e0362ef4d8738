// A loopback address whose connects are never answered: a listener that never accepts, its
// queue filled by connections of our own, so that the system drops every further SYN. Works
// without root on both builds (under wine the host's sockets do the same).
#pragma once

#include <vector>

#include "quarn.h"

namespace quarn_test {

class UnansweredAddress {
 public:
  UnansweredAddress();
  ~UnansweredAddress();
  UnansweredAddress(const UnansweredAddress &) = delete;
  UnansweredAddress &operator=(const UnansweredAddress &) = delete;

  // True once a connect to port() was seen to stay unanswered.
  bool ok() const { return ok_; }
  unsigned port() const { return port_; }

 private:
  xo_socket listener_;
  std::vector<xo_socket> fillers_;
  unsigned port_ = 0;
  bool ok_ = false;
};

}  // namespace quarn_test
