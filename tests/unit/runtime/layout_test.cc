// The exposed records keep their field order and size: a change here is an ABI change and
// must be a conscious one.
#include <stddef.h>

#include "quarn.h"

namespace {

static_assert(sizeof(void *) == 8, "the layouts below are those of the 64-bit builds");

// An 8-byte pointer and two 4-byte fields at 8 and 12 add up to 16, with no padding.
static_assert(sizeof(USED_MEM) == 16);
static_assert(offsetof(USED_MEM, next) == 0);
static_assert(offsetof(USED_MEM, left) == 8);
static_assert(offsetof(USED_MEM, size) == 12);

static_assert(offsetof(MEM_ROOT, free) == 0);
static_assert(offsetof(MEM_ROOT, used) == 8);
static_assert(offsetof(MEM_ROOT, pre_alloc) == 16);
static_assert(offsetof(MEM_ROOT, min_malloc) == 24);
static_assert(offsetof(MEM_ROOT, block_size) == 32);
static_assert(offsetof(MEM_ROOT, block_num) == 40);
static_assert(offsetof(MEM_ROOT, first_block_usage) == 44);
// The two 4-byte fields at 40 and 44 end at 48, so this pointer needs no padding before it and the
// record ends at 56.
static_assert(offsetof(MEM_ROOT, error_handler) == 48);
static_assert(sizeof(MEM_ROOT) == 56);

static_assert(offsetof(DYNAMIC_ARRAY, buffer) == 0);
static_assert(offsetof(DYNAMIC_ARRAY, elements) == 8);
static_assert(offsetof(DYNAMIC_ARRAY, max_element) == 12);
static_assert(offsetof(DYNAMIC_ARRAY, alloc_increment) == 16);
static_assert(offsetof(DYNAMIC_ARRAY, size_of_element) == 20);
static_assert(sizeof(DYNAMIC_ARRAY) == 24);

static_assert(offsetof(LIST, prev) == 0);
static_assert(offsetof(LIST, next) == 8);
static_assert(offsetof(LIST, data) == 16);
static_assert(sizeof(LIST) == 24);

static_assert(offsetof(XO_COND, waiting) == 0);
static_assert(offsetof(XO_COND, waiting_lock) == 8);
static_assert(offsetof(XO_COND, signal_event) == 72);
static_assert(offsetof(XO_COND, broadcast_event) == 88);
static_assert(offsetof(XO_COND, broadcast_done_event) == 104);

static_assert(offsetof(THREAD_STATE, error_code) == 0);
static_assert(offsetof(THREAD_STATE, suspend) == 8);
// The 120 bytes from 8 to 128 belong to suspend; if it grows, mutex and all the fields after it
// move.
static_assert(offsetof(THREAD_STATE, mutex) == 128);
static_assert(offsetof(THREAD_STATE, thread_handle) == 192);
static_assert(offsetof(THREAD_STATE, thread_id) == 200);
static_assert(offsetof(THREAD_STATE, abort_requested) == 204);
static_assert(offsetof(THREAD_STATE, initialised) == 208);

static_assert(offsetof(XO_ERROR_RANGE, next) == 0);
static_assert(offsetof(XO_ERROR_RANGE, messages) == 8);
static_assert(offsetof(XO_ERROR_RANGE, first) == 16);
static_assert(offsetof(XO_ERROR_RANGE, last) == 20);

}  // namespace
