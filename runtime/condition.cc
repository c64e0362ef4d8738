// Condition variables built on a critical section and three events: signal_event releases one
// waiter; broadcast_event releases all current waiters, and broadcast_done_event holds new
// waiters back until the last released one has left, so a broadcast never leaks to them.
#include <atomic>

#include "platform/platform.h"
#include "runtime/runtime.h"

namespace qp = quarn::platform;

namespace quarn {

uint64_t time_100ns() { return qp::system_time_100ns(); }

// The cast widens before the multiplication; in 32 bits the product would wrap from 429,497 ms,
// about seven minutes.
XO_TIMESPEC deadline_after_ms(uint32_t milliseconds) {
  return XO_TIMESPEC{time_100ns() + static_cast<uint64_t>(milliseconds) * 10000, milliseconds};
}

}  // namespace quarn

namespace {

// The wait limit of a deadline in milliseconds: (deadline - now) / 10000, between 0 and the
// deadline's own maximum.
uint32_t wait_limit_ms(const XO_TIMESPEC *deadline) {
  if (deadline == nullptr) return qp::kWaitForever;
  const uint64_t now = quarn::time_100ns();
  if (deadline->time <= now) return 0;
  // Division rounds down, so 25,000 units left give 2 ms. The cap matters when the clock is set
  // back: with a 50 ms deadline and a clock moved back one second, the difference is 1050 ms but
  // the wait stays at 50.
  const uint64_t limit = (deadline->time - now) / 10000;
  return limit < deadline->max_wait_ms ? static_cast<uint32_t>(limit) : deadline->max_wait_ms;
}

}  // namespace

extern "C" {

int xo_cond_init(XO_COND *cond) {
  cond->waiting = 0;
  qp::critical_section_init(&cond->waiting_lock);
  if (!qp::event_create(&cond->signal_event, false, false)) {
    qp::critical_section_delete(&cond->waiting_lock);
    return XO_COND_NO_RESOURCES;
  }
  if (!qp::event_create(&cond->broadcast_event, true, false)) {
    qp::event_close(&cond->signal_event);
    qp::critical_section_delete(&cond->waiting_lock);
    return XO_COND_NO_RESOURCES;
  }
  if (!qp::event_create(&cond->broadcast_done_event, true, true)) {
    qp::event_close(&cond->broadcast_event);
    qp::event_close(&cond->signal_event);
    qp::critical_section_delete(&cond->waiting_lock);
    return XO_COND_NO_RESOURCES;
  }
  return 0;
}

int xo_cond_destroy(XO_COND *cond) {
  qp::critical_section_delete(&cond->waiting_lock);
  bool closed = qp::event_close(&cond->signal_event);
  // The call stands before `closed` so that && cannot skip it when an earlier close has failed.
  closed = qp::event_close(&cond->broadcast_event) && closed;
  closed = qp::event_close(&cond->broadcast_done_event) && closed;
  return closed ? 0 : XO_COND_INVALID;
}

int xo_cond_timedwait(XO_COND *cond, XO_CRITICAL_SECTION *mutex, const XO_TIMESPEC *deadline) {
  const uint32_t limit = wait_limit_ms(deadline);
  XO_EVENT *done = &cond->broadcast_done_event;
  // The caller still holds mutex here. This cannot deadlock with the waiters a broadcast released,
  // because they leave the count, and the last of them sets this event, before they ask for mutex.
  qp::event_wait_any(&done, 1, qp::kWaitForever);
  qp::critical_section_enter(&cond->waiting_lock);
  // Counted before mutex is released, so a thread that changes the condition under mutex and then
  // signals finds waiting above 0.
  cond->waiting++;
  qp::critical_section_leave(&cond->waiting_lock);

  qp::critical_section_leave(mutex);
  XO_EVENT *releasers[] = {&cond->signal_event, &cond->broadcast_event};
  const int released = qp::event_wait_any(releasers, 2, limit);

  qp::critical_section_enter(&cond->waiting_lock);
  // Waiters that timed out are counted out here too. The last one to leave ends the broadcast and
  // lets new waiters in.
  if (--cond->waiting == 0) {
    qp::event_reset(&cond->broadcast_event);
    qp::event_set(&cond->broadcast_done_event);
  }
  qp::critical_section_leave(&cond->waiting_lock);
  qp::critical_section_enter(mutex);
  return released < 0 ? XO_COND_TIMED_OUT : 0;
}

int xo_cond_wait(XO_COND *cond, XO_CRITICAL_SECTION *mutex) {
  return xo_cond_timedwait(cond, mutex, nullptr);
}

int xo_cond_signal(XO_COND *cond) {
  quarn::CriticalSectionGuard guard(&cond->waiting_lock);
  if (cond->waiting > 0) qp::event_set(&cond->signal_event);
  return 0;
}

int xo_cond_broadcast(XO_COND *cond) {
  quarn::CriticalSectionGuard guard(&cond->waiting_lock);
  if (cond->waiting > 0) {
    qp::event_reset(&cond->broadcast_done_event);
    qp::event_set(&cond->broadcast_event);
  }
  return 0;
}

int xo_once(XO_ONCE *guard, void (*function)(void)) {
  std::atomic_ref<int32_t> state(*guard);
  int32_t expected = XO_ONCE_NOT_RUN;
  // One caller wins the exchange and runs function; the others poll until the release store of
  // DONE, which makes function's writes visible to them. function must not call xo_once on the
  // same guard, or it would wait for itself.
  if (state.compare_exchange_strong(expected, XO_ONCE_RUNNING, std::memory_order_acq_rel)) {
    function();
    state.store(XO_ONCE_DONE, std::memory_order_release);
    return 0;
  }
  while (state.load(std::memory_order_acquire) == XO_ONCE_RUNNING) qp::sleep_ms(1);
  return 0;
}

}  // extern "C"
