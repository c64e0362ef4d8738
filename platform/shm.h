// Platform interface part: named events and file mappings, for the shared-memory channel.
// Include platform/platform.h.
//
// Handles are opaque pointers (null when none). Error codes are the system's.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace quarn::platform {

// The system error of the last failed call on this thread.
uint32_t shm_last_error();

// Opens a named event with modify-state and synchronise access; null on failure.
void *event_open(const char *name);
bool event_set(void *event);
bool event_close(void *event);
// Waits for one event: 0 signalled, 1 timed out, -1 failed.
int event_wait(void *event, uint32_t timeout_ms);
// Waits for the first of several events: its index, count on time-out, -1 on failure.
int event_wait_any(void *const *events, int count, uint32_t timeout_ms);

// Opens a named file mapping for writing; null on failure.
void *mapping_open(const char *name);
bool mapping_close(void *mapping);
// Maps a writable view of the first size bytes; null on failure.
unsigned char *mapping_view(void *mapping, size_t size);
bool mapping_unmap(unsigned char *view, size_t size);

// The server's side, for tests and test servers: creates a named event (auto-reset unless
// manual_reset, initially not signalled) or a named mapping of size bytes; null on failure.
void *event_create(const char *name, bool manual_reset);
void *mapping_create(const char *name, size_t size);
// Removes a named object once its users are done (POSIX); nothing to do on Windows.
void shm_object_remove(const char *name);

}  // namespace quarn::platform
