// The time left for a TLS handshake, on the system's monotonic counter.
#pragma once

#include <stdint.h>

#include "platform/system.h"

namespace quarn {

class TlsDeadline {
 public:
  // timeout_ms 0: no limit.
  explicit TlsDeadline(uint32_t timeout_ms) : limited_(timeout_ms != 0) {
    frequency_ = platform::performance_frequency();
    if (frequency_ == 0) frequency_ = 1000;
    end_ = platform::performance_counter() + timeout_ms * frequency_ / 1000;
  }
  // Milliseconds left (at least 1 while time remains), 0 once the time is up; -1 without a
  // limit.
  int remaining_ms() const {
    if (!limited_) return -1;
    uint64_t now = platform::performance_counter();
    if (now >= end_) return 0;
    uint64_t left = (end_ - now) * 1000 / frequency_;
    if (left == 0) left = 1;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
  }

 private:
  bool limited_;
  uint64_t frequency_;
  uint64_t end_;
};

}  // namespace quarn
