// DYNAMIC_ARRAY: a growable array of fixed-size elements. An initial buffer placed right after
// the record (inside the same enclosing record) is recognised by its address: it is never freed
// or reallocated, and the first growth copies the elements into heap memory.
#include <string.h>

#include "runtime/memory.h"

namespace {

// Only a buffer at exactly this address is left alone. One placed anywhere else is later handed to
// xo_realloc or xo_no_flags_free, so it must come from the library's heap.
bool uses_inline_buffer(const DYNAMIC_ARRAY *array) {
  return array->buffer == reinterpret_cast<const unsigned char *>(array + 1);
}

// Grows the storage to capacity elements; false (and nothing changed) on failure.
bool grow_to(DYNAMIC_ARRAY *array, uint32_t capacity) {
  const size_t bytes = static_cast<size_t>(capacity) * array->size_of_element;
  unsigned char *storage;
  if (uses_inline_buffer(array)) {
    storage = static_cast<unsigned char *>(xo_malloc(bytes, XO_WARN_ON_ERROR));
    if (storage == nullptr) return false;
    memcpy(storage, array->buffer, static_cast<size_t>(array->elements) * array->size_of_element);
  } else {
    // The buffer is null here after a failed initial allocation or after delete_dynamic. The
    // result goes into a separate variable so that a failure leaves array->buffer as it was.
    storage = static_cast<unsigned char *>(
        xo_realloc(array->buffer, bytes, XO_WARN_ON_ERROR | XO_ALLOW_NULL));
    if (storage == nullptr) return false;
  }
  array->buffer = storage;
  array->max_element = capacity;
  return true;
}

// The next capacity for one more element, or 0 when the count would overflow.
uint32_t next_capacity(const DYNAMIC_ARRAY *array) {
  // Summed in 64 bits: 4294967290 elements plus 16 would wrap to 10 in 32 bits and shrink the
  // storage; here the result is 0.
  const uint64_t capacity = static_cast<uint64_t>(array->max_element) + array->alloc_increment;
  return capacity > UINT32_MAX ? 0 : static_cast<uint32_t>(capacity);
}

}  // namespace

extern "C" {

xo_bool init_dynamic_array_buffer(DYNAMIC_ARRAY *array, uint32_t element_size, void *initial_buffer,
                                  uint32_t initial_count, uint32_t increment) {
  if (element_size == 0) element_size = 1;  // a zero size would divide by zero below
  if (increment == 0) {
    increment = 8184 / element_size;
    if (increment < 16) increment = 16;
    if (initial_count > 8 && 2 * static_cast<uint64_t>(initial_count) < increment) {
      increment = 2 * initial_count;
    }
  }
  if (initial_count == 0) {
    initial_count = increment;
    initial_buffer = nullptr;
  }
  array->elements = 0;
  array->max_element = initial_count;
  array->alloc_increment = increment;
  array->size_of_element = element_size;
  array->buffer = static_cast<unsigned char *>(initial_buffer);
  if (initial_buffer == nullptr) {
    array->buffer = static_cast<unsigned char *>(
        xo_malloc(static_cast<size_t>(element_size) * initial_count, 0));
    if (array->buffer == nullptr) array->max_element = 0;
  }
  return 0;
}

xo_bool init_dynamic_array(DYNAMIC_ARRAY *array, uint32_t element_size, uint32_t initial_count,
                           uint32_t increment) {
  return init_dynamic_array_buffer(array, element_size, nullptr, initial_count, increment);
}

void *alloc_dynamic(DYNAMIC_ARRAY *array) {
  if (array->elements == array->max_element) {
    const uint32_t capacity = next_capacity(array);
    if (capacity == 0 || !grow_to(array, capacity)) return nullptr;
  }
  return quarn::dynamic_element(array, array->elements++);
}

// element must not point into this array, because growth in alloc_dynamic can move the storage
// before the copy.
xo_bool insert_dynamic(DYNAMIC_ARRAY *array, const void *element) {
  void *slot = alloc_dynamic(array);
  if (slot == nullptr) return 1;
  memcpy(slot, element, array->size_of_element);
  return 0;
}

void *pop_dynamic(DYNAMIC_ARRAY *array) {
  if (array->elements == 0) return nullptr;
  return quarn::dynamic_element(array, --array->elements);
}

xo_bool reserve_dynamic(DYNAMIC_ARRAY *array, uint32_t index) {
  if (index < array->max_element) return 0;
  const uint64_t increment = array->alloc_increment != 0 ? array->alloc_increment : 1;
  // Gives the first multiple of increment above index: with 16, index 10 gives 16 and index 16
  // gives 32.
  const uint64_t capacity = (index + increment) / increment * increment;
  if (capacity > UINT32_MAX) return 1;
  return grow_to(array, static_cast<uint32_t>(capacity)) ? 0 : 1;
}

xo_bool set_dynamic(DYNAMIC_ARRAY *array, const void *element, uint32_t index) {
  if (index >= array->elements) {
    if (index >= array->max_element && reserve_dynamic(array, index)) return 1;
    // Skipped elements are zeroed: with 3 elements and index 6, elements 3 to 5 are cleared and
    // the count becomes 7. The count cannot wrap, since reserve_dynamic refuses index UINT32_MAX.
    memset(quarn::dynamic_element(array, array->elements), 0,
           static_cast<size_t>(index - array->elements) * array->size_of_element);
    array->elements = index + 1;
  }
  memcpy(quarn::dynamic_element(array, index), element, array->size_of_element);
  return 0;
}

void delete_dynamic(DYNAMIC_ARRAY *array) {
  // An inline array keeps its capacity, and a heap array keeps its element size and increment, so
  // either can be filled again. A repeated call frees nothing twice.
  if (uses_inline_buffer(array)) {
    array->elements = 0;
    return;
  }
  if (array->buffer != nullptr) {
    xo_no_flags_free(array->buffer);
    array->buffer = nullptr;
    array->elements = 0;
    array->max_element = 0;
  }
}

}  // extern "C"
