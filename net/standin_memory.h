// Heap wrappers until the runtime's memory.h declares them; replaced by include/quarn/memory.h.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifndef XO_WARN_ON_ERROR
#define XO_FATAL_ON_ERROR 8
#define XO_WARN_ON_ERROR 16
#define XO_ZERO_FILL 32
#define XO_ALLOW_NULL 64
extern "C" {
void *xo_malloc(size_t size, uint32_t flags);
void *xo_realloc(void *pointer, size_t size, uint32_t flags);
void xo_no_flags_free(void *pointer);
}
#endif
