// Named events and file mappings on Windows, behind platform/shm.h.
#include "platform/shm.h"

#include <windows.h>

namespace quarn::platform {

// Only meaningful directly after a call here has failed, on the same thread.
uint32_t shm_last_error() { return GetLastError(); }

void *event_open(const char *name) {
  // One right for event_set and the other for the waits.
  return OpenEventA(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name);
}

bool event_set(void *event) { return SetEvent(static_cast<HANDLE>(event)) != 0; }

bool event_close(void *event) { return event && CloseHandle(static_cast<HANDLE>(event)) != 0; }

// Returns 0 when signalled, 1 on a time-out and -1 on failure.
int event_wait(void *event, uint32_t timeout_ms) {
  DWORD rc = WaitForSingleObject(static_cast<HANDLE>(event), timeout_ms);
  if (rc == WAIT_OBJECT_0) return 0;
  return rc == WAIT_TIMEOUT ? 1 : -1;
}

// Returns the index of the lowest signalled event, `count` on a time-out and -1 on failure or a
// count outside 1 to 8. With three events, the second one being set gives 1 and a time-out gives
// 3.
int event_wait_any(void *const *events, int count, uint32_t timeout_ms) {
  HANDLE handles[8];
  if (count < 1 || count > 8) return -1;
  for (int i = 0; i < count; ++i) handles[i] = static_cast<HANDLE>(events[i]);
  DWORD rc = WaitForMultipleObjects(static_cast<DWORD>(count), handles, FALSE, timeout_ms);
  if (rc < WAIT_OBJECT_0 + static_cast<DWORD>(count)) return static_cast<int>(rc - WAIT_OBJECT_0);
  return rc == WAIT_TIMEOUT ? count : -1;
}

void *mapping_open(const char *name) { return OpenFileMappingA(FILE_MAP_WRITE, FALSE, name); }

bool mapping_close(void *mapping) {
  return mapping && CloseHandle(static_cast<HANDLE>(mapping)) != 0;
}

// Maps from offset 0; a size of 0 maps the whole object. The result is null on failure.
unsigned char *mapping_view(void *mapping, size_t size) {
  return static_cast<unsigned char *>(
      MapViewOfFile(static_cast<HANDLE>(mapping), FILE_MAP_WRITE, 0, 0, size));
}

bool mapping_unmap(unsigned char *view, size_t size) {
  (void)size;
  return view && UnmapViewOfFile(view) != 0;
}

// If the name already exists, the existing event is opened and `manual_reset` has no effect.
void *event_create(const char *name, bool manual_reset) {
  return CreateEventA(nullptr, manual_reset ? TRUE : FALSE, FALSE, name);
}

void *mapping_create(const char *name, size_t size) {
  // INVALID_HANDLE_VALUE backs the memory with the paging file instead of a disk file. The size
  // goes in as two halves: 0x100002000 becomes 1 and 0x2000. Widening it first keeps the shift by
  // 32 valid where size_t has 32 bits.
  return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                            static_cast<DWORD>(static_cast<uint64_t>(size) >> 32),
                            static_cast<DWORD>(size), name);
}

void shm_object_remove(const char *name) { (void)name; }  // gone with its last handle

}  // namespace quarn::platform
