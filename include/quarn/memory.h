/* libquarn public header part: heap wrappers, arenas, dynamic arrays and lists.
 * Include quarn.h instead. */
#ifndef QUARN_MEMORY_H
#define QUARN_MEMORY_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* Per-call flags of the allocation wrappers (a 32-bit bit set, shared with the file calls). */
typedef uint32_t xo_flags;

#define XO_FATAL_ON_ERROR 8  /* on failure report the error and end the process (exit code 1) */
#define XO_WARN_ON_ERROR 16  /* on failure report the error through the runtime's error hook */
#define XO_ZERO_FILL 32      /* zero the new block */
#define XO_ALLOW_NULL 64     /* xo_realloc of a null pointer allocates a new block */
#define XO_FREE_ON_ERROR 128 /* xo_realloc frees the old block when it cannot grow it */
#define XO_HOLD_ON_ERROR 256 /* xo_realloc returns the old block when it cannot grow it */

/* Flags of free_root. */
#define XO_KEEP_PREALLOC 1    /* keep the preallocated block (emptied) */
#define XO_MARK_BLOCKS_FREE 2 /* keep every block, emptied; return nothing to the heap */

/* One arena block: this 16-byte header, then the memory handed out. The next free byte is at
 * block start + (size - left). */
typedef struct st_used_mem {
  struct st_used_mem *next; /* next block of the same list */
  uint32_t left;            /* bytes still free in this block */
  uint32_t size;            /* bytes of the whole block, header included */
} USED_MEM;

/* An arena: memory carved from a few large blocks and released all at once. */
struct st_mem_root {
  USED_MEM *free;              /* blocks with room, in the order they were added */
  USED_MEM *used;              /* blocks considered full, newest first */
  USED_MEM *pre_alloc;         /* block kept by free_root(XO_KEEP_PREALLOC), or null */
  size_t min_malloc;           /* a block with less room than this moves to used (32) */
  size_t block_size;           /* the caller's block size minus 32 */
  uint32_t block_num;          /* starts at 4; a new block is block_size * (block_num / 4) */
  uint32_t first_block_usage;  /* allocations that found the first free block too small */
  void (*error_handler)(void); /* called when a new block cannot be allocated, or null */
};

/* A growable array of fixed-size elements, copied in and out by value. An initial buffer that
 * lies right after the record is recognised by its address and never freed or reallocated. */
struct st_dynamic_array {
  unsigned char *buffer;
  uint32_t elements;        /* elements in use */
  uint32_t max_element;     /* capacity in elements */
  uint32_t alloc_increment; /* elements added per growth */
  uint32_t size_of_element; /* bytes per element */
};

/* A doubly linked list node; a list is a pointer to its first node (whose prev is null). */
struct st_list {
  struct st_list *prev;
  struct st_list *next;
  void *data;
};

/* Heap wrappers. On failure they return null; XO_WARN_ON_ERROR reports "Out of memory (Needed
 * %u bytes)" through the error hook and XO_FATAL_ON_ERROR also ends the process. */

/* A block of at least size bytes (0 allocates 1), zeroed with XO_ZERO_FILL, or null. */
void *xo_malloc(size_t size, xo_flags flags);
/* The resized block, or null (see XO_ALLOW_NULL, XO_FREE_ON_ERROR, XO_HOLD_ON_ERROR). */
void *xo_realloc(void *pointer, size_t size, xo_flags flags);
/* Frees a block from these wrappers; null is ignored. */
void xo_no_flags_free(void *pointer);
/* A new block holding a copy of length bytes of source, or null. */
void *xo_memdup(const void *source, size_t length, xo_flags flags);
/* A new copy of the NUL-terminated text, or null. */
char *xo_strdup(const char *text, xo_flags flags);

/* A copy of the NUL-terminated text in the arena, or null. */
char *strdup_root(MEM_ROOT *root, const char *text);

/* Sets up an array of element_size-byte elements with room for initial_count (0: one increment)
 * that grows by increment elements (0: about 8 KB worth). Always returns false. */
xo_bool init_dynamic_array(DYNAMIC_ARRAY *array, uint32_t element_size, uint32_t initial_count,
                           uint32_t increment);
/* Appends a copy of the element; true when the array could not grow. */
xo_bool insert_dynamic(DYNAMIC_ARRAY *array, const void *element);
/* Stores a copy at index, growing and zero-filling the gap; true when the array could not grow. */
xo_bool set_dynamic(DYNAMIC_ARRAY *array, const void *element, uint32_t index);
/* Releases the array's storage (not the record). */
void delete_dynamic(DYNAMIC_ARRAY *array);

/* Inserts the node element in front of the node root; returns element. */
LIST *list_add(LIST *root, LIST *element);
/* Unlinks element (not freed) and returns the new first node. */
LIST *list_delete(LIST *root, LIST *element);

QUARN_END_DECLS

#endif
