// Platform interface part: thread-local storage, critical sections, events, thread ids and
// sleep. Include platform/platform.h.
//
// Critical sections and events live in caller-owned storage (XO_CRITICAL_SECTION, XO_EVENT of
// the public header), run-once guards in RunOnce; each backend checks at compile time that its
// native record fits.
#pragma once

#include <stdint.h>

#include "quarn/runtime.h"

namespace quarn::platform {

// Thread-local storage slots (TlsAlloc / pthread_key_create). A slot holds one pointer per
// thread, null until set.
using TlsKey = uint32_t;
bool tls_alloc(TlsKey *key);  // false when no slot is left
void tls_free(TlsKey key);
void *tls_get(TlsKey key);
bool tls_set(TlsKey key, void *value);  // false on failure

// Critical sections: recursive locks of the process (a thread may enter one it holds).
void critical_section_init(XO_CRITICAL_SECTION *section);
void critical_section_delete(XO_CRITICAL_SECTION *section);
void critical_section_enter(XO_CRITICAL_SECTION *section);
void critical_section_leave(XO_CRITICAL_SECTION *section);
bool critical_section_try_enter(XO_CRITICAL_SECTION *section);

// Unnamed events of the process. An auto-reset event releases one waiter and clears itself; a
// manual-reset event stays set until reset.
constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
bool event_create(XO_EVENT *event, bool manual_reset, bool initially_set);  // false on failure
bool event_close(XO_EVENT *event);                                          // false on failure
void event_set(XO_EVENT *event);
void event_reset(XO_EVENT *event);
// Waits until one of count (1 or 2) events is set, at most timeout_ms (kWaitForever: no limit).
// Returns the index of the event that released the wait, or -1 on time-out.
int event_wait_any(XO_EVENT *const *events, int count, uint32_t timeout_ms);

// Run-once guards (InitOnceExecuteOnce / an atomic state word). A guard is zero-initialised
// static storage, or re-armed by run_once_reset.
struct RunOnce {
  alignas(8) unsigned char opaque[16];
};
// Runs function(context) on the first call through the guard; callers arriving while it runs
// wait until it has finished. When function returns false the guard stays unrun, so a later
// call runs it again. Returns true once the guard's function has succeeded.
bool run_once(RunOnce *once, bool (*function)(void *context), void *context);
// Re-arms a guard, so that the next run_once runs its function again. Only while no thread is
// inside run_once on it.
void run_once_reset(RunOnce *once);

// The system's id of the calling thread.
uint64_t current_thread_id();

// Suspends the calling thread for at least milliseconds.
void sleep_ms(uint32_t milliseconds);

}  // namespace quarn::platform
