// The connect's deadline on the monotonic clock, and the waits of socket transports under it.
#include "net/deadline.h"

#include "platform/sockets.h"
#include "platform/system.h"

namespace pf = quarn::platform;

namespace quarn {

uint64_t monotonic_ms() {
  const uint64_t frequency = pf::performance_frequency();
  const uint64_t ticks = pf::performance_counter();
  if (frequency == 0) return pf::system_time_100ns() / 10000u;
  return ticks / frequency * 1000u + ticks % frequency * 1000u / frequency;
}

uint64_t deadline_after_seconds(uint32_t seconds) {
  if (seconds == 0) return 0;
  return monotonic_ms() + static_cast<uint64_t>(seconds) * 1000u;
}

int deadline_remaining_ms(uint64_t deadline) {
  if (deadline == 0) return -1;
  const uint64_t now = monotonic_ms();
  if (now >= deadline) return 0;
  const uint64_t left = deadline - now;
  return left > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(left);
}

uint32_t deadline_limit_ms(uint64_t deadline, uint32_t wait_ms) {
  const int left = deadline_remaining_ms(deadline);
  if (left < 0) return wait_ms;
  return static_cast<uint32_t>(left) < wait_ms ? static_cast<uint32_t>(left) : wait_ms;
}

}  // namespace quarn

extern "C" {

void vio_set_deadline(VIO *vio, uint64_t deadline) { vio->deadline_ms = deadline; }

int vio_wait_within_deadline(VIO *vio, bool write) {
  if (vio->deadline_ms == 0) return 0;
  const int left = quarn::deadline_remaining_ms(vio->deadline_ms);
  if (left == 0) {
    // Passed: bytes that happen to be waiting do not extend it.
    pf::socket_set_timed_out();
    return -1;
  }
  // The transport's own time-out still ends a wait that would outlast it.
  const uint32_t wait_ms = quarn::deadline_limit_ms(
      vio->deadline_ms, write ? vio->write_timeout_ms : vio->read_timeout_ms);
  return pf::socket_wait(vio->sock, write, static_cast<int>(wait_ms)) > 0 ? 0 : -1;
}

bool vio_deadline_call_begin(VIO *vio, bool write) {
  const uint32_t own = write ? vio->write_timeout_ms : vio->read_timeout_ms;
  const uint32_t limit = quarn::deadline_limit_ms(vio->deadline_ms, own);
  if (limit == 0) {
    pf::socket_set_timed_out();
    return false;
  }
  if (limit != own) (void)pf::socket_set_timeout(vio->sock, write, limit);
  return true;
}

void vio_deadline_call_end(VIO *vio, bool write) {
  const uint32_t own = write ? vio->write_timeout_ms : vio->read_timeout_ms;
  const int error = pf::socket_last_error();
  (void)pf::socket_set_timeout(vio->sock, write, own);
  pf::socket_set_last_error(error);
}

}  // extern "C"
