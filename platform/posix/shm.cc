// Named events and file mappings on POSIX, behind platform/shm.h, as POSIX shared-memory
// objects, so that another process can serve the shared-memory channel.
//
// Names: the object of a Windows name N is "/quarn-" followed by N with every '\' turned into
// '_' ("Global\QUARN_CONNECT_REQUEST" is "/quarn-Global_QUARN_CONNECT_REQUEST"). A mapping's
// object holds its bytes. An event's object holds an EventState: a process-shared robust
// mutex, the signalled flag and whether the event is manual-reset (a wait on an auto-reset
// event consumes the signal). Waiting for one of several events polls them, sleeping at most a
// millisecond between looks. Errors are errno values; a missing object is ENOENT.
#include "platform/shm.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace quarn::platform {

namespace {

constexpr uint32_t kEventMagic = 0x51455654;  // "QEVT"

struct EventState {
  uint32_t magic;
  uint32_t manual_reset;
  uint32_t signalled;
  pthread_mutex_t mutex;
};

// What a handle points at: an open object and, for events, its mapped state.
struct Object {
  int fd;
  size_t size;
  EventState *event;
};

bool object_name(const char *name, char *out, size_t out_size) {
  int n = snprintf(out, out_size, "/quarn-%s", name);
  if (n <= 0 || static_cast<size_t>(n) >= out_size) return false;
  for (char *p = out + 1; *p; ++p)
    if (*p == '\\' || *p == '/') *p = '_';
  return true;
}

Object *open_object(const char *name, bool create, size_t size) {
  char path[256];
  if (!object_name(name, path, sizeof path)) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  int fd = shm_open(path, create ? O_RDWR | O_CREAT : O_RDWR, 0600);
  if (fd < 0) return nullptr;
  if (create && ftruncate(fd, static_cast<off_t>(size)) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return nullptr;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) {
    int saved = errno;
    close(fd);
    errno = saved;
    return nullptr;
  }
  Object *object = static_cast<Object *>(calloc(1, sizeof(Object)));
  if (!object) {
    close(fd);
    errno = ENOMEM;
    return nullptr;
  }
  object->fd = fd;
  object->size = static_cast<size_t>(info.st_size);
  return object;
}

void release(Object *object) {
  if (object->event) munmap(object->event, sizeof(EventState));
  close(object->fd);
  free(object);
}

void lock(EventState *state) {
  if (pthread_mutex_lock(&state->mutex) == EOWNERDEAD) pthread_mutex_consistent(&state->mutex);
}

// Takes the signal when it is there; true when the event was signalled.
bool try_take(EventState *state) {
  lock(state);
  bool signalled = state->signalled != 0;
  if (signalled && !state->manual_reset) state->signalled = 0;
  pthread_mutex_unlock(&state->mutex);
  return signalled;
}

uint64_t now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

Object *event_of(void *event) {
  Object *object = static_cast<Object *>(event);
  return object && object->event ? object : nullptr;
}

}  // namespace

uint32_t shm_last_error() { return static_cast<uint32_t>(errno); }

void *event_open(const char *name) {
  Object *object = open_object(name, false, 0);
  if (!object) return nullptr;
  void *state =
      object->size >= sizeof(EventState)
          ? mmap(nullptr, sizeof(EventState), PROT_READ | PROT_WRITE, MAP_SHARED, object->fd, 0)
          : MAP_FAILED;
  if (state == MAP_FAILED || static_cast<EventState *>(state)->magic != kEventMagic) {
    if (state != MAP_FAILED) munmap(state, sizeof(EventState));
    release(object);
    errno = ENOENT;  // not an event
    return nullptr;
  }
  object->event = static_cast<EventState *>(state);
  return object;
}

void *event_create(const char *name, bool manual_reset) {
  Object *object = open_object(name, true, sizeof(EventState));
  if (!object) return nullptr;
  void *mapped =
      mmap(nullptr, sizeof(EventState), PROT_READ | PROT_WRITE, MAP_SHARED, object->fd, 0);
  if (mapped == MAP_FAILED) {
    release(object);
    return nullptr;
  }
  EventState *state = static_cast<EventState *>(mapped);
  if (state->magic != kEventMagic) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&state->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    state->manual_reset = manual_reset ? 1 : 0;
    state->signalled = 0;
    state->magic = kEventMagic;
  }
  object->event = state;
  return object;
}

bool event_set(void *event) {
  Object *object = event_of(event);
  if (!object) {
    errno = EINVAL;
    return false;
  }
  lock(object->event);
  object->event->signalled = 1;
  pthread_mutex_unlock(&object->event->mutex);
  return true;
}

bool event_close(void *event) {
  Object *object = event_of(event);
  if (!object) return false;
  release(object);
  return true;
}

int event_wait(void *event, uint32_t timeout_ms) {
  void *events[1] = {event};
  int rc = event_wait_any(events, 1, timeout_ms);
  return rc == 0 ? 0 : rc == 1 ? 1 : -1;
}

int event_wait_any(void *const *events, int count, uint32_t timeout_ms) {
  for (int i = 0; i < count; ++i)
    if (!event_of(events[i])) {
      errno = EINVAL;
      return -1;
    }
  uint64_t deadline = timeout_ms == 0xFFFFFFFFu ? UINT64_MAX : now_ms() + timeout_ms;
  for (;;) {
    for (int i = 0; i < count; ++i)
      if (try_take(event_of(events[i])->event)) return i;
    if (now_ms() >= deadline) {
      errno = ETIMEDOUT;
      return count;
    }
    struct timespec pause = {0, 200000};  // 0.2 ms
    nanosleep(&pause, nullptr);
  }
}

void *mapping_open(const char *name) { return open_object(name, false, 0); }

void *mapping_create(const char *name, size_t size) { return open_object(name, true, size); }

bool mapping_close(void *mapping) {
  Object *object = static_cast<Object *>(mapping);
  if (!object || object->event) return false;
  release(object);
  return true;
}

unsigned char *mapping_view(void *mapping, size_t size) {
  Object *object = static_cast<Object *>(mapping);
  if (!object || object->event) {
    errno = EINVAL;
    return nullptr;
  }
  if (size > object->size) {
    errno = EINVAL;  // the view would reach past the object
    return nullptr;
  }
  void *view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, object->fd, 0);
  return view == MAP_FAILED ? nullptr : static_cast<unsigned char *>(view);
}

bool mapping_unmap(unsigned char *view, size_t size) { return view && munmap(view, size) == 0; }

void shm_object_remove(const char *name) {
  char path[256];
  if (object_name(name, path, sizeof path)) shm_unlink(path);
}

}  // namespace quarn::platform
