// The heap wrappers and their failure flags. Every failure stores the heap's errno in the
// calling thread's error slot; XO_WARN_ON_ERROR and XO_FATAL_ON_ERROR report runtime error 5.
#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "runtime/alloc_failure.h"
#include "runtime/heap.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"

namespace quarn {

void *heap_allocate(size_t size) {
  // errno is set by hand because the callers take the reason from it, just as after a real failure
  // of the heap.
  if (alloc_should_fail()) {
    errno = ENOMEM;
    return nullptr;
  }
  return malloc(size);
}

void *heap_reallocate(void *pointer, size_t size) {
  if (alloc_should_fail()) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(pointer, size);
}

void heap_release(void *pointer) { free(pointer); }

}  // namespace quarn

namespace {

constexpr xo_flags kReportFlags = XO_FATAL_ON_ERROR | XO_WARN_ON_ERROR;

}  // namespace

extern "C" {

void *xo_malloc(size_t size, xo_flags flags) {
  // malloc may answer a size of 0 with null, which would be mistaken for a failure here.
  if (size == 0) size = 1;
  void *block = quarn::heap_allocate(size);
  if (block != nullptr) {
    if (flags & XO_ZERO_FILL) memset(block, 0, size);
    return block;
  }
  quarn::set_thread_error_code(errno);
  // The hook is switched before the error is raised, so that the report already goes through the
  // fatal one; the process ends only after that report.
  if (flags & XO_FATAL_ON_ERROR) error_hook = fatal_error_hook;
  if (flags & kReportFlags) {
    xo_raise_error(XO_ERR_OUT_OF_MEMORY, XO_MSG_BELL | XO_MSG_WAIT | XO_MSG_NO_REFRESH,
                   static_cast<unsigned int>(size));
  }
  if (flags & XO_FATAL_ON_ERROR) quarn::end_process_after_fatal_error();
  return nullptr;
}

// On failure without XO_FREE_ON_ERROR or XO_HOLD_ON_ERROR the result is null and the old block
// still belongs to the caller. Bytes gained by growing are not cleared, even with XO_ZERO_FILL.
void *xo_realloc(void *pointer, size_t size, xo_flags flags) {
  // Going through xo_malloc gives a first allocation the zero filling and the fatal handling that
  // the path below lacks.
  if (pointer == nullptr && (flags & XO_ALLOW_NULL)) return xo_malloc(size, flags);
  // A size of 0 would free the block in some heaps; keep one byte as xo_malloc does.
  if (size == 0) size = 1;
  void *block = quarn::heap_reallocate(pointer, size);
  if (block != nullptr) return block;
  // Saved at once, since releasing the block below may change errno.
  const int heap_error = errno;
  // Freeing wins if both flags are set. Holding returns the old block at its old size, with no
  // error recorded or reported, so the caller cannot tell it from a block resized in place.
  if (flags & XO_FREE_ON_ERROR) {
    quarn::heap_release(pointer);
  } else if (flags & XO_HOLD_ON_ERROR) {
    return pointer;
  }
  quarn::set_thread_error_code(heap_error);
  if (flags & kReportFlags) {
    xo_raise_error(XO_ERR_OUT_OF_MEMORY, XO_MSG_BELL | XO_MSG_WAIT,
                   static_cast<unsigned int>(size));
  }
  return nullptr;
}

void xo_no_flags_free(void *pointer) { quarn::heap_release(pointer); }

// A length of 0 still gives a block of its own that must be freed, and source is not read then.
void *xo_memdup(const void *source, size_t length, xo_flags flags) {
  void *copy = xo_malloc(length, flags);
  if (copy != nullptr && length != 0) memcpy(copy, source, length);
  return copy;
}

char *xo_strdup(const char *text, xo_flags flags) {
  return static_cast<char *>(xo_memdup(text, strlen(text) + 1, flags));
}

// Copies exactly length bytes, so source needs no terminator but must have that many readable
// bytes; an embedded NUL does not stop the copy.
char *xo_strndup(const char *source, size_t length, xo_flags flags) {
  char *copy = static_cast<char *>(xo_malloc(length + 1, flags));
  if (copy == nullptr) return nullptr;
  if (length != 0) memcpy(copy, source, length);
  copy[length] = '\0';
  return copy;
}

}  // extern "C"
