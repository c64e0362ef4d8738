// The registry's side of definition files: registering or amending a collation that the
// reader describes with a template descriptor, and reading one file for the reader.
#include <string.h>

#include "charsets/registry.h"
#include "charsets/sbcs.h"
#include "runtime/memory.h"

namespace {

constexpr uint32_t kUcs2UnicodeNumber = 128;
constexpr uint32_t kUtf8UnicodeNumber = 192;

using quarn::add_descriptor_state;
using quarn::set_descriptor_name;

char *lifetime_strdup(const char *text) {
  size_t n = strlen(text) + 1;
  auto *copy = static_cast<char *>(lifetime_alloc(n, XO_WARN_ON_ERROR));
  if (copy != nullptr) memcpy(copy, text, n);
  return copy;
}

template <typename T>
bool lifetime_copy(const T **to, const T *from, size_t count) {
  auto *copy = static_cast<T *>(lifetime_alloc(sizeof(T) * count, XO_WARN_ON_ERROR));
  if (copy == nullptr) return false;
  memcpy(copy, from, sizeof(T) * count);
  *to = copy;
  return true;
}

// A loaded single-byte collation needs its names, number, Unicode map, classes, case tables
// and either weights or binary ordering.
bool is_complete(const CHARSET_INFO *cs) {
  return cs->charset_name != nullptr && cs->to_unicode != nullptr && cs->ctype_map != nullptr &&
         cs->upper_map != nullptr && cs->lower_map != nullptr && cs->number != 0 &&
         cs->collation_name != nullptr &&
         (cs->sort_order != nullptr || (cs->state & CHARSET_BINSORT));
}

bool sorts_case_sensitively(const CHARSET_INFO *cs) {
  const unsigned char *w = cs->sort_order;
  return w != nullptr && w[0x41] < w[0x61] && w[0x61] < w[0x42];  // 'A' < 'a' < 'B'
}

bool is_pure_ascii(const CHARSET_INFO *cs) {
  if (cs->to_unicode == nullptr) return false;
  for (int b = 0; b < 256; b++) {
    if (cs->to_unicode[b] >= 0x80) return false;
  }
  return true;
}

// A loaded Unicode collation takes its operations from the compiled default collation of its
// set; its tailoring then defines the weights when it is readied.
bool take_unicode_operations(CHARSET_INFO *cs, uint32_t model_number) {
  const CHARSET_INFO *model = quarn::registry_slot(model_number);
  if (model == nullptr) return false;
  cs->charset_ops = model->charset_ops;
  cs->collation_ops = model->collation_ops;
  cs->xfrm_multiply = model->xfrm_multiply;
  cs->min_sort_char = model->min_sort_char;
  cs->max_sort_char = model->max_sort_char;
  cs->min_char_len = model->min_char_len;
  cs->max_char_len = model->max_char_len;
  add_descriptor_state(cs, CHARSET_LOADED | CHARSET_STRNXFRM | CHARSET_UNICODE | CHARSET_AVAILABLE);
  return true;
}

// A copy of a name for a registered descriptor, which lookups may be scanning meanwhile;
// false when memory ran out. No name: nothing to copy.
bool copy_name(const char **field, const char *name) {
  if (name == nullptr) return true;
  char *copy = lifetime_strdup(name);
  if (copy == nullptr) return false;
  set_descriptor_name(*field, copy);
  return true;
}

int register_into(CHARSET_INFO *registered, CHARSET_INFO *cs);

}  // namespace

extern "C" {

xo_bool copy_charset_data(CHARSET_INFO *to, const CHARSET_INFO *from) {
  if (from->number != 0) to->number = from->number;
  if (!copy_name(&to->charset_name, from->charset_name)) return 1;
  if (!copy_name(&to->collation_name, from->collation_name)) return 1;
  if (from->comment != nullptr && (to->comment = lifetime_strdup(from->comment)) == nullptr) {
    return 1;
  }
  if (from->ctype_map != nullptr) {
    if (!lifetime_copy(&to->ctype_map, from->ctype_map, CHARSET_CTYPE_TABLE_SIZE)) return 1;
    if (build_tokenizer_maps(to)) return 1;
  }
  if (from->lower_map != nullptr &&
      !lifetime_copy(&to->lower_map, from->lower_map, CHARSET_TABLE_SIZE)) {
    return 1;
  }
  if (from->upper_map != nullptr &&
      !lifetime_copy(&to->upper_map, from->upper_map, CHARSET_TABLE_SIZE)) {
    return 1;
  }
  if (from->sort_order != nullptr &&
      !lifetime_copy(&to->sort_order, from->sort_order, CHARSET_TABLE_SIZE)) {
    return 1;
  }
  if (from->to_unicode != nullptr &&
      !lifetime_copy(&to->to_unicode, from->to_unicode, CHARSET_TABLE_SIZE)) {
    return 1;
  }
  if (from->tailoring != nullptr && (to->tailoring = lifetime_strdup(from->tailoring)) == nullptr) {
    return 1;
  }
  return 0;
}

int add_loaded_collation(CHARSET_INFO *cs) {
  if (cs->collation_name == nullptr) return 0;
  if (cs->number == 0) {
    cs->number = quarn::collation_number_scan(cs->collation_name);
    if (cs->number == 0) return 0;
  }
  if (cs->number >= CHARSET_REGISTRY_SIZE) return 0;

  CHARSET_INFO *registered = quarn::registry_slot(cs->number);
  bool fresh = registered == nullptr;
  if (fresh) {
    registered = static_cast<CHARSET_INFO *>(
        lifetime_alloc(sizeof(CHARSET_INFO), XO_WARN_ON_ERROR | XO_ZERO_FILL));
    if (registered == nullptr) return 1;
  }
  int result = register_into(registered, cs);
  // a new descriptor becomes visible to lookups once it is filled in
  if (fresh) quarn::publish_registry_slot(cs->number, registered);
  if (result != 0) return result;

  // The template goes on to the next collation of the same character set.
  cs->number = cs->primary_number = cs->binary_number = 0;
  cs->state = 0;
  cs->collation_name = nullptr;
  cs->sort_order = nullptr;
  return 0;
}

}  // extern "C"

namespace {

int register_into(CHARSET_INFO *registered, CHARSET_INFO *cs) {
  if (cs->number == cs->primary_number) cs->state |= CHARSET_PRIMARY;
  if (cs->number == cs->binary_number) cs->state |= CHARSET_BINSORT;
  add_descriptor_state(registered, cs->state);

  if (registered->state & CHARSET_COMPILED) {
    // A compiled collation is only renamed or re-described; its tables and operations stay.
    registered->number = cs->number;
    if (cs->comment != nullptr && (registered->comment = lifetime_strdup(cs->comment)) == nullptr) {
      return 1;
    }
    if (!copy_name(&registered->charset_name, cs->charset_name)) return 1;
    if (!copy_name(&registered->collation_name, cs->collation_name)) return 1;
  } else {
    if (copy_charset_data(registered, cs)) return 1;
    registered->caseup_multiply = registered->casedn_multiply = 1;
    const char *set = cs->charset_name != nullptr ? cs->charset_name : "";
    if (strcmp(set, "ucs2") == 0 || strcmp(set, "utf8") == 0) {
      uint32_t model = set[0] == 'u' && set[1] == 'c' ? kUcs2UnicodeNumber : kUtf8UnicodeNumber;
      // Without its compiled model the collation cannot work: it stays unavailable.
      take_unicode_operations(registered, model);
    } else {
      registered->charset_ops = &charset_ops_8bit;
      registered->collation_ops =
          (registered->state & CHARSET_BINSORT) ? &collation_ops_8bit_bin : &collation_ops_8bit_ci;
      registered->min_char_len = registered->max_char_len = 1;
      if (registered->xfrm_multiply == 0) registered->xfrm_multiply = 1;
      uint32_t bits = CHARSET_AVAILABLE;
      if (is_complete(registered)) bits |= CHARSET_LOADED;
      if (sorts_case_sensitively(registered)) bits |= CHARSET_CASE_SENSITIVE;
      if (is_pure_ascii(registered)) bits |= CHARSET_PURE_ASCII;
      add_descriptor_state(registered, bits);
    }
  }

  return 0;
}

}  // namespace
