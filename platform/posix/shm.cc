// Named events and file mappings on POSIX, behind platform/shm.h: not yet served here. Every
// open reports ENOENT (no such object), so the shared-memory channel is simply absent and the
// connect sequence moves on to the next protocol.
#include "platform/shm.h"

#include <errno.h>

namespace quarn::platform {

uint32_t shm_last_error() { return static_cast<uint32_t>(errno); }

void *event_open(const char *name) {
  (void)name;
  errno = ENOENT;
  return nullptr;
}

bool event_set(void *event) { return event != nullptr; }
bool event_close(void *event) { return event != nullptr; }
int event_wait(void *event, uint32_t timeout_ms) {
  (void)event;
  (void)timeout_ms;
  return -1;
}
int event_wait_any(void *const *events, int count, uint32_t timeout_ms) {
  (void)events;
  (void)count;
  (void)timeout_ms;
  return -1;
}

void *mapping_open(const char *name) {
  (void)name;
  errno = ENOENT;
  return nullptr;
}

bool mapping_close(void *mapping) { return mapping != nullptr; }
unsigned char *mapping_view(void *mapping, size_t size) {
  (void)mapping;
  (void)size;
  errno = ENOENT;
  return nullptr;
}
bool mapping_unmap(unsigned char *view, size_t size) {
  (void)size;
  return view != nullptr;
}

}  // namespace quarn::platform
