// Per-thread state (THREAD_STATE under a thread-local slot), the thread counters, and the
// process-wide locks created and deleted with them.
#include <stdio.h>

#include "runtime/memory.h"
#include "runtime/runtime.h"

namespace {

constexpr uint32_t kThreadEndWaitMs = 5000;

// Whether thread_state_key holds an allocated slot.
bool thread_key_ready = false;
// Whether threads_lock and threads_cond exist (they outlive xo_threads_end when threads remain).
bool threads_lock_ready = false;

XO_CRITICAL_SECTION *const kOtherLocks[] = {&open_files_lock, &charset_lock};

}  // namespace

extern "C" {

quarn::platform::TlsKey thread_state_key = 0;
uint32_t thread_count = 0;
uint32_t thread_id_counter = 0;

XO_CRITICAL_SECTION threads_lock;
XO_COND threads_cond;
XO_CRITICAL_SECTION open_files_lock;
XO_CRITICAL_SECTION charset_lock;

THREAD_STATE *xo_thread_state(void) {
  // The key's value cannot show whether a slot exists, as it starts at 0 and is not reset after
  // tls_free; the flag decides.
  if (!thread_key_ready) return nullptr;
  return static_cast<THREAD_STATE *>(quarn::platform::tls_get(thread_state_key));
}

// The two flags let a start after an incomplete xo_threads_end reuse the slot, threads_lock and
// threads_cond that the remaining threads still use. Creating them again would cut those threads
// off from their state and their count.
xo_bool xo_threads_init(void) {
  if (!thread_key_ready) {
    if (!quarn::platform::tls_alloc(&thread_state_key)) {
      fprintf(stderr, "Can't initialize threads: error %d\n", 1);
      return 1;
    }
    thread_key_ready = true;
  }
  if (!threads_lock_ready) {
    quarn::platform::critical_section_init(&threads_lock);
    xo_cond_init(&threads_cond);
    threads_lock_ready = true;
  }
  for (XO_CRITICAL_SECTION *lock : kOtherLocks) quarn::platform::critical_section_init(lock);
  // This comes after the locks because it counts the calling thread under threads_lock.
  if (quarn_thread_init()) {
    xo_threads_end();
    return 1;
  }
  return 0;
}

// The caller should have ended its own state first, as xo_end does. Otherwise its own entry keeps
// thread_count above 0 and the wait runs to the full limit.
void xo_threads_end(void) {
  bool threads_remain = false;
  if (threads_lock_ready) {
    quarn::CriticalSectionGuard guard(&threads_lock);
    const XO_TIMESPEC deadline = quarn::deadline_after_ms(kThreadEndWaitMs);
    // The count is tested again after each wake-up, and the deadline is fixed before the loop, so
    // early wake-ups do not lengthen the total wait.
    while (thread_count > 0) {
      if (xo_cond_timedwait(&threads_cond, &threads_lock, &deadline) == XO_COND_TIMED_OUT) {
        // The last thread may have finished just as the time ran out, so the count decides, not
        // the timeout.
        threads_remain = thread_count > 0;
        break;
      }
    }
  }
  // Threads still alive keep the slot as well as threads_lock and threads_cond: their
  // quarn_thread_end must still find and free their state.
  if (thread_key_ready && !threads_remain) {
    quarn::platform::tls_free(thread_state_key);
    thread_key_ready = false;
  }
  for (XO_CRITICAL_SECTION *lock : kOtherLocks) quarn::platform::critical_section_delete(lock);
  if (threads_lock_ready && !threads_remain) {
    quarn::platform::critical_section_delete(&threads_lock);
    xo_cond_destroy(&threads_cond);
    threads_lock_ready = false;
  }
}

// Returns 0 at once for a thread that already has state, so repeated calls count it only once. If
// the slot can't be set, the new state is freed and no counter has changed.
xo_bool quarn_thread_init(void) {
  if (!thread_key_ready) return 1;
  if (xo_thread_state() != nullptr) return 0;
  auto *state = static_cast<THREAD_STATE *>(xo_malloc(sizeof(THREAD_STATE), XO_ZERO_FILL));
  if (state == nullptr) return 1;
  if (!quarn::platform::tls_set(thread_state_key, state)) {
    xo_no_flags_free(state);
    return 1;
  }
  quarn::platform::critical_section_init(&state->mutex);
  xo_cond_init(&state->suspend);
  state->initialised = 1;
  quarn::CriticalSectionGuard guard(&threads_lock);
  // Ids start at 1 and are not handed back when a thread ends, unlike thread_count, which goes
  // down again.
  state->thread_id = ++thread_id_counter;
  ++thread_count;
  return 0;
}

void quarn_thread_end(void) {
  if (!thread_key_ready) return;
  THREAD_STATE *state = xo_thread_state();
  // A thread without state leaves thread_count alone, so a second call does not count it down
  // twice.
  if (state != nullptr && state->initialised) {
    xo_cond_destroy(&state->suspend);
    quarn::platform::critical_section_delete(&state->mutex);
    xo_no_flags_free(state);
    quarn::CriticalSectionGuard guard(&threads_lock);
    // Only the step to 0 signals, as that is the condition xo_threads_end waits for.
    if (--thread_count == 0) xo_cond_signal(&threads_cond);
  }
  quarn::platform::tls_set(thread_state_key, nullptr);
}

}  // extern "C"

namespace quarn {

int thread_error_code() {
  THREAD_STATE *state = xo_thread_state();
  return state != nullptr ? state->error_code : 0;
}

void set_thread_error_code(int code) {
  if (THREAD_STATE *state = xo_thread_state()) state->error_code = code;
}

}  // namespace quarn
