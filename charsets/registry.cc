// The character-set registry: a 256-slot array of descriptors indexed by collation number,
// filled once per arming of its run-once guard, and the lookups that ready descriptors.
#include "charsets/registry.h"

#include "charsets/sbcs.h"

#include <atomic>
#include <string.h>

#include "platform/system.h"
#include "quarn/memory.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"

extern "C" {

extern CHARSET_INFO compiled_charsets_latin1[];

CHARSET_INFO *all_charsets[CHARSET_REGISTRY_SIZE];
// names_equal compares through this descriptor even while the registry is being filled, so its
// comparison has to work before prepare_charset has seen it.
CHARSET_INFO *default_charset = &compiled_charsets_latin1[0];
const char *charset_directory = nullptr;

}  // extern "C"

namespace {

XO_ONCE registry_once = XO_ONCE_INIT;
// A typed copy of the initialiser, which reset_charset_registry can store atomically.
constexpr XO_ONCE kRegistryOnceInitial = XO_ONCE_INIT;

// Error numbers and message flags of failed lookups.
constexpr int kUnknownCharset = 22;
constexpr int kUnknownCollation = 28;
constexpr uint32_t kLookupMessageFlags = 4;

// Compiled descriptors as they were before the first registration: re-registration after a
// reset restores them, because everything the registry added to them (names, tables, state
// bits) lived in process-lifetime memory that shutdown has released.
constexpr size_t kMaxCompiled = 320;
CHARSET_INFO pristine[kMaxCompiled];
bool pristine_taken = false;

using quarn::descriptor_name;
using quarn::descriptor_state;

// The first run saves each descriptor and later runs write the saved copy back, matched by
// position, so the visiting order must stay the same between runs. Entries past kMaxCompiled are
// registered but neither saved nor restored.
void register_compiled() {
  size_t index = 0;
  quarn::for_each_compiled_charset([&index](CHARSET_INFO *cs) {
    if (index < kMaxCompiled) {
      // The copy is taken before CHARSET_AVAILABLE is set below, so a saved descriptor carries no
      // bit from registration.
      if (!pristine_taken)
        pristine[index] = *cs;
      else
        *cs = pristine[index];
    }
    index++;
    // When two descriptors share a number, the later one takes the slot.
    if (cs->number < CHARSET_REGISTRY_SIZE) {
      all_charsets[cs->number] = cs;
      cs->state |= CHARSET_AVAILABLE;
    }
  });
  pristine_taken = true;
}

// buffer must already hold a terminated string shorter than room. Text that does not fit is cut:
// "abc" with room 8 and "defghi" becomes "abcdefg".
void append(char *buffer, size_t room, const char *text) {
  size_t used = strlen(buffer);
  size_t n = strlen(text);
  if (used + n >= room) n = room - 1 - used;
  memcpy(buffer + used, text, n);
  buffer[used + n] = '\0';
}

void index_file_path(char *buffer) {
  char *end = charsets_directory(buffer);
  // end points at the NUL of the directory, so append sees an empty string there and room is what
  // remains of the buffer.
  append(end, CHARSETS_DIRECTORY_SIZE - static_cast<size_t>(end - buffer), CHARSET_INDEX_FILE);
}

int names_equal(const char *a, const char *b) {
  return default_charset->collation_ops->casecmp(default_charset, a, b) == 0;
}

// Code that runs inside init_charset_registry must not come back through here;
// collation_number_scan exists for lookups during the fill.
void ensure_registry() { xo_once(&registry_once, init_charset_registry); }

}  // namespace

// The acquire load pairs with the release store in publish_registry_slot: a reader that sees the
// pointer also sees the descriptor fields written before it was published.
CHARSET_INFO *quarn::registry_slot(uint32_t n) {
  return std::atomic_ref<CHARSET_INFO *>(all_charsets[n]).load(std::memory_order_acquire);
}

void quarn::publish_registry_slot(uint32_t n, CHARSET_INFO *cs) {
  std::atomic_ref<CHARSET_INFO *>(all_charsets[n]).store(cs, std::memory_order_release);
}

uint32_t quarn::collation_number_scan(const char *name) {
  if (name == nullptr) return 0;
  for (uint32_t n = 0; n < CHARSET_REGISTRY_SIZE - 1; n++) {
    const CHARSET_INFO *cs = quarn::registry_slot(n);
    if (cs == nullptr) continue;
    // The name is loaded once and that copy is both tested and compared, because the field may be
    // amended meanwhile.
    const char *collation = descriptor_name(cs->collation_name);
    if (collation != nullptr && names_equal(collation, name)) return n;
  }
  return 0;
}

extern "C" {

void *charset_lifetime_alloc(size_t size) { return lifetime_alloc(size, XO_WARN_ON_ERROR); }

// The order matters: slots are cleared, compiled descriptors registered and given their tokenizer
// maps, and only then is the index file read, so that it finds them in place and can amend them.
void init_charset_registry(void) {
  memset(all_charsets, 0, sizeof all_charsets);
  register_compiled();
  for (uint32_t n = 0; n < CHARSET_REGISTRY_SIZE - 1; n++) {
    CHARSET_INFO *cs = all_charsets[n];
    // A descriptor without a ctype_map is kept without maps; one whose maps cannot be built loses
    // its slot and is then unknown to lookups.
    if (cs != nullptr && cs->ctype_map != nullptr && build_tokenizer_maps(cs)) {
      all_charsets[n] = nullptr;
    }
  }
  char path[CHARSETS_DIRECTORY_SIZE];
  index_file_path(path);
  // The result is ignored: without an index file the compiled descriptors remain usable.
  read_charset_file(path, 0);
}

void reset_charset_registry(void) {
  std::atomic_ref<XO_ONCE>(registry_once).store(kRegistryOnceInitial, std::memory_order_release);
}

// Does not fill the registry itself, so the lookups call ensure_registry first. It returns null
// for an empty slot and for a descriptor that cannot be loaded or initialised.
CHARSET_INFO *prepare_charset(uint32_t number, uint32_t flags) {
  if (number >= CHARSET_REGISTRY_SIZE - 1) return nullptr;
  CHARSET_INFO *cs = quarn::registry_slot(number);
  if (cs == nullptr) return nullptr;
  // The common path takes no lock. Seeing CHARSET_READY with acquire order guarantees that the
  // tables built by the init operations are visible too.
  if (descriptor_state(cs) & CHARSET_READY) return cs;

  quarn::CriticalSectionGuard guard(&charset_lock);
  // A descriptor known by name only gets its tables from the file named after its character set.
  // Whether that worked is judged by CHARSET_AVAILABLE below, not by the result of the read.
  if (!(cs->state & (CHARSET_COMPILED | CHARSET_LOADED)) && cs->charset_name != nullptr) {
    char path[CHARSETS_DIRECTORY_SIZE];
    char *end = charsets_directory(path);
    size_t room = CHARSETS_DIRECTORY_SIZE - static_cast<size_t>(end - path);
    // Both appends get the same start and room; the second finds the name already there and
    // continues behind it.
    append(end, room, cs->charset_name);
    append(end, room, CHARSET_FILE_EXTENSION);
    read_charset_file(path, flags);
  }
  if (!(cs->state & CHARSET_AVAILABLE)) return nullptr;
  // Another thread may have readied the descriptor while this one waited for the lock; without
  // this second test the init operations would run twice.
  if (cs->state & CHARSET_READY) return cs;
  // A true result from init means failure. CHARSET_READY then stays unset, so a later lookup tries
  // again.
  if (cs->charset_ops != nullptr && cs->charset_ops->init != nullptr &&
      cs->charset_ops->init(cs, charset_lifetime_alloc)) {
    return nullptr;
  }
  if (cs->collation_ops != nullptr && cs->collation_ops->init != nullptr &&
      cs->collation_ops->init(cs, charset_lifetime_alloc)) {
    return nullptr;
  }
  // Must come last: once the bit is visible, other threads use the descriptor without the lock.
  quarn::add_descriptor_state(cs, CHARSET_READY);
  return cs;
}

uint32_t collation_number(const char *name) {
  ensure_registry();
  return quarn::collation_number_scan(name);
}

// Several collations share one character-set name, so state_mask picks among them; a mask of 0
// matches nothing.
uint32_t charset_number(const char *name, uint32_t state_mask) {
  ensure_registry();
  if (name == nullptr) return 0;
  for (uint32_t n = 0; n < CHARSET_REGISTRY_SIZE - 1; n++) {
    const CHARSET_INFO *cs = quarn::registry_slot(n);
    if (cs == nullptr || !(descriptor_state(cs) & state_mask)) continue;
    const char *set = descriptor_name(cs->charset_name);
    if (set != nullptr && names_equal(set, name)) return n;
  }
  return 0;
}

CHARSET_INFO *charset_by_number(uint32_t number, uint32_t flags) {
  // Answered before the registry is touched, so this lookup neither triggers initialisation nor
  // can fail.
  if (number == CHARSET_DEFAULT_NUMBER) return default_charset;
  if (number == 0 || number >= CHARSET_REGISTRY_SIZE - 1) return nullptr;
  ensure_registry();
  CHARSET_INFO *cs = prepare_charset(number, flags);
  if (cs == nullptr && (flags & XO_WARN_ON_ERROR)) {
    char index[CHARSETS_DIRECTORY_SIZE];
    index_file_path(index);
    char text[16] = "#";
    // The room leaves a byte each for '#' and the NUL, as the conversion writes no terminator.
    // Number 63 is reported as "#63".
    size_t digits = charset_longlong10_to_text(default_charset, text + 1, sizeof text - 2, 10,
                                               static_cast<int64_t>(number));
    text[1 + digits] = '\0';
    xo_raise_error(kUnknownCharset, kLookupMessageFlags, text, index);
  }
  return cs;
}

CHARSET_INFO *charset_by_collation_name(const char *name, uint32_t flags) {
  uint32_t number = collation_number(name);
  // Number 0 stands for "not found", so slot 0 is never readied through a name.
  CHARSET_INFO *cs = number != 0 ? prepare_charset(number, flags) : nullptr;
  if (cs == nullptr && (flags & XO_WARN_ON_ERROR)) {
    char index[CHARSETS_DIRECTORY_SIZE];
    index_file_path(index);
    xo_raise_error(kUnknownCollation, kLookupMessageFlags, name != nullptr ? name : "", index);
  }
  return cs;
}

CHARSET_INFO *charset_by_charset_name(const char *name, uint32_t state_mask, uint32_t flags) {
  uint32_t number = charset_number(name, state_mask);
  CHARSET_INFO *cs = number != 0 ? prepare_charset(number, flags) : nullptr;
  if (cs == nullptr && (flags & XO_WARN_ON_ERROR)) {
    char index[CHARSETS_DIRECTORY_SIZE];
    index_file_path(index);
    xo_raise_error(kUnknownCharset, kLookupMessageFlags, name != nullptr ? name : "", index);
  }
  return cs;
}

xo_bool same_charset(const CHARSET_INFO *a, const CHARSET_INFO *b) {
  // Identity is tested first, so a descriptor without a name, or null itself, still equals itself.
  if (a == b) return 1;
  if (a == nullptr || b == nullptr || a->charset_name == nullptr || b->charset_name == nullptr) {
    return 0;
  }
  return strcmp(a->charset_name, b->charset_name) == 0;
}

}  // extern "C"
