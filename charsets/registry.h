// The character-set registry: descriptors by collation number, lookups by number and by name,
// the charsets directory and the registration of collations from definition files.
// Records and constants are in include/quarn/charset.h.
#pragma once

#include <atomic>

#include "quarn/charset.h"

extern "C" {

// ---- registry state
// Descriptor pointers by collation number; null before initialisation. Slot 255 is never used.
extern CHARSET_INFO *all_charsets[CHARSET_REGISTRY_SIZE];
// The library's default descriptor, latin1_swedish_ci (8); usable before initialisation.
extern CHARSET_INFO *default_charset;
// Process-wide charsets directory, or null for the compiled-in default. A connection's own
// directory never passes through it (see quarn::ConnectionCharsetDirectory).
extern const char *charset_directory;

// ---- lookups (flags: XO_WARN_ON_ERROR reports a failure through the error hook)
// The first collation in number order of the character set `name` (any case) whose state has
// a bit of state_mask (CHARSET_PRIMARY or CHARSET_BINSORT), readied; null when there is none
// (error 22 with XO_WARN_ON_ERROR).
CHARSET_INFO *charset_by_charset_name(const char *name, uint32_t state_mask, uint32_t flags);
// The collation of that name (any case), readied; null when unknown (error 28).
CHARSET_INFO *charset_by_collation_name(const char *name, uint32_t flags);
// The collation of that number, readied; number 8 returns default_charset at once. Numbers 0
// and 255 and above give null without a report.
CHARSET_INFO *charset_by_number(uint32_t number, uint32_t flags);
// The scans behind the two name lookups: the collation number, or 0.
uint32_t charset_number(const char *name, uint32_t state_mask);
uint32_t collation_number(const char *name);
// True when a and b are one descriptor or name the same character set (case matters).
xo_bool same_charset(const CHARSET_INFO *a, const CHARSET_INFO *b);
// Writes the charsets directory with a trailing separator into buffer (room for
// CHARSETS_DIRECTORY_SIZE bytes); returns a pointer to its NUL.
char *charsets_directory(char *buffer);
// The descriptor that file names are read with: cp932_japanese_ci under the ANSI code page 932
// (when it is compiled in), else binary.
CHARSET_INFO *filesystem_charset(void);
// Re-arms initialisation; the next lookup registers everything again. Frees nothing.
void reset_charset_registry(void);

// ---- registry internals, shared with the definition-file reader and the tests
// Fills the registry (run once per arming).
void init_charset_registry(void);
// Readies and returns the descriptor in slot number, or null.
CHARSET_INFO *prepare_charset(uint32_t number, uint32_t flags);
// Registers (or amends) the collation a definition file describes; 0 = go on, 1 = failure.
int add_loaded_collation(CHARSET_INFO *template_cs);
// Copies a template's names and tables into a registered descriptor; true on failure.
xo_bool copy_charset_data(CHARSET_INFO *to, const CHARSET_INFO *from);
// Builds lex_state_map and lex_ident_map from the descriptor's ctype_map; true on failure.
xo_bool build_tokenizer_maps(CHARSET_INFO *cs);
// Reads one definition file whole and hands it to the reader; true on failure.
xo_bool read_charset_file(const char *path, uint32_t flags);
// The definition-file reader: feeds add_collation for every collation element of the
// document; true when the document was not read to its end.
xo_bool parse_charset_definitions(const char *document, size_t length,
                                  add_collation_fn add_collation);

// Allocator that init operations get while a descriptor is readied: process-lifetime memory,
// reported when it fails.
void *charset_lifetime_alloc(size_t size);

}  // extern "C"

namespace quarn {

// A connection's own charsets directory, in force for the lookups the calling thread makes
// while the scope lives (null: the process-wide setting stays in force). The directory is
// neither copied nor published: no other thread sees it and it is forgotten with the scope.
class ConnectionCharsetDirectory {
 public:
  explicit ConnectionCharsetDirectory(const char *directory);
  ~ConnectionCharsetDirectory();
  ConnectionCharsetDirectory(const ConnectionCharsetDirectory &) = delete;
  ConnectionCharsetDirectory &operator=(const ConnectionCharsetDirectory &) = delete;

 private:
  const char *saved_;
};

// The state bits and names of a registered descriptor are read by lookups without charset_lock
// while a definition file read under it may amend them: they are read and written atomically.
inline uint32_t descriptor_state(const CHARSET_INFO *cs) {
  return std::atomic_ref<uint32_t>(const_cast<CHARSET_INFO *>(cs)->state)
      .load(std::memory_order_acquire);
}
inline void add_descriptor_state(CHARSET_INFO *cs, uint32_t bits) {
  std::atomic_ref<uint32_t>(cs->state).fetch_or(bits, std::memory_order_acq_rel);
}
inline const char *descriptor_name(const char *const &field) {
  return std::atomic_ref<const char *>(const_cast<const char *&>(field))
      .load(std::memory_order_acquire);
}
inline void set_descriptor_name(const char *&field, const char *text) {
  std::atomic_ref<const char *>(field).store(text, std::memory_order_release);
}

// Slot n of the registry. Lookups read slots without the lock while a definition file may be
// adding a descriptor under it: slots are read and published atomically.
CHARSET_INFO *registry_slot(uint32_t n);
void publish_registry_slot(uint32_t n, CHARSET_INFO *cs);

// The scan behind collation_number, without initialising: the loader uses it while the
// registry is being filled.
uint32_t collation_number_scan(const char *name);

// The compiled descriptor arrays, each ended by an entry of number 0 (compiled_charsets.cc).
// Visits every compiled descriptor in registration order.
template <typename Visit>
void for_each_compiled_charset(Visit visit);

// Number of compiled descriptor arrays and the arrays themselves.
extern CHARSET_INFO *const compiled_charset_families[];
extern const size_t compiled_charset_family_count;

}  // namespace quarn

template <typename Visit>
void quarn::for_each_compiled_charset(Visit visit) {
  for (size_t family = 0; family < compiled_charset_family_count; family++) {
    for (CHARSET_INFO *cs = compiled_charset_families[family]; cs->number != 0; cs++) visit(cs);
  }
}
