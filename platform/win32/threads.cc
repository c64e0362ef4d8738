// Win32 backend of the thread primitives: TLS slots, CRITICAL_SECTION, unnamed events.
#include <windows.h>

#include <string.h>

#include "platform/threads.h"

namespace quarn::platform {

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(XO_CRITICAL_SECTION));
static_assert(alignof(CRITICAL_SECTION) <= alignof(XO_CRITICAL_SECTION));
static_assert(sizeof(HANDLE) <= sizeof(XO_EVENT));
static_assert(kWaitForever == INFINITE);
static_assert(sizeof(INIT_ONCE) <= sizeof(RunOnce));
static_assert(alignof(INIT_ONCE) <= alignof(RunOnce));

namespace {

CRITICAL_SECTION *native(XO_CRITICAL_SECTION *section) {
  return reinterpret_cast<CRITICAL_SECTION *>(section->opaque);
}

HANDLE handle_of(const XO_EVENT *event) {
  // Copying the bytes avoids reading the opaque storage through a pointer of another type.
  HANDLE handle;
  memcpy(&handle, event->opaque, sizeof handle);
  return handle;
}

void store_handle(XO_EVENT *event, HANDLE handle) { memcpy(event->opaque, &handle, sizeof handle); }

struct RunOnceCall {
  bool (*function)(void *context);
  void *context;
};

// A false result leaves the guard unrun: the next InitOnceExecuteOnce calls it again.
BOOL CALLBACK run_once_thunk(INIT_ONCE *, void *parameter, void **) {
  const RunOnceCall *call = static_cast<const RunOnceCall *>(parameter);
  return call->function(call->context) ? TRUE : FALSE;
}

}  // namespace

bool run_once(RunOnce *once, bool (*function)(void *context), void *context) {
  RunOnceCall call{function, context};
  return InitOnceExecuteOnce(reinterpret_cast<INIT_ONCE *>(once->opaque), run_once_thunk, &call,
                             nullptr) != 0;
}

void run_once_reset(RunOnce *once) {
  InitOnceInitialize(reinterpret_cast<INIT_ONCE *>(once->opaque));
}

bool tls_alloc(TlsKey *key) {
  const DWORD index = TlsAlloc();
  // `*key` stays untouched when no slot is left.
  if (index == TLS_OUT_OF_INDEXES) return false;
  *key = static_cast<TlsKey>(index);
  return true;
}

// Frees the slot only; whatever the threads stored in it remains theirs to release.
void tls_free(TlsKey key) { TlsFree(static_cast<DWORD>(key)); }

// Null can mean an unset slot as well as a failure. A successful TlsGetValue also clears the last
// error, so save that code before calling this.
void *tls_get(TlsKey key) { return TlsGetValue(static_cast<DWORD>(key)); }

bool tls_set(TlsKey key, void *value) { return TlsSetValue(static_cast<DWORD>(key), value) != 0; }

// Once initialised, the section must not be copied or moved, since Windows uses it in place.
void critical_section_init(XO_CRITICAL_SECTION *section) {
  InitializeCriticalSection(native(section));
}

void critical_section_delete(XO_CRITICAL_SECTION *section) {
  DeleteCriticalSection(native(section));
}

void critical_section_enter(XO_CRITICAL_SECTION *section) { EnterCriticalSection(native(section)); }

void critical_section_leave(XO_CRITICAL_SECTION *section) { LeaveCriticalSection(native(section)); }

bool critical_section_try_enter(XO_CRITICAL_SECTION *section) {
  return TryEnterCriticalSection(native(section)) != 0;
}

bool event_create(XO_EVENT *event, bool manual_reset, bool initially_set) {
  HANDLE handle =
      CreateEventA(nullptr, manual_reset ? TRUE : FALSE, initially_set ? TRUE : FALSE, nullptr);
  store_handle(event, handle);
  return handle != nullptr;
}

bool event_close(XO_EVENT *event) {
  HANDLE handle = handle_of(event);
  // Cleared before closing, so a second event_close returns false instead of closing a handle
  // value that may have been reused.
  store_handle(event, nullptr);
  return handle != nullptr && CloseHandle(handle) != 0;
}

void event_set(XO_EVENT *event) { SetEvent(handle_of(event)); }

void event_reset(XO_EVENT *event) { ResetEvent(handle_of(event)); }

int event_wait_any(XO_EVENT *const *events, int count, uint32_t timeout_ms) {
  HANDLE handles[MAXIMUM_WAIT_OBJECTS];
  if (count < 1 || count > MAXIMUM_WAIT_OBJECTS) return -1;
  for (int i = 0; i < count; ++i) handles[i] = handle_of(events[i]);
  const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE,
                                              static_cast<DWORD>(timeout_ms));
  if (result < WAIT_OBJECT_0 + static_cast<DWORD>(count))
    return static_cast<int>(result - WAIT_OBJECT_0);
  return -1;
}

uint64_t current_thread_id() { return GetCurrentThreadId(); }

// 0 only gives up the rest of the time slice; kWaitForever never returns.
void sleep_ms(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace quarn::platform
