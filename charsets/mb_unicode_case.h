// Case pages of the Unicode sets (utf8, ucs2, filename): lookups and case changes that decode
// each character, map it and encode it again.
#pragma once

#include "charsets/mb_internal.h"

namespace quarn {

inline const UNICODE_CASE *case_of(const CHARSET_INFO *cs, uint32_t code) {
  const UNICODE_CASE *page = cs->case_pages ? cs->case_pages[(code >> 8) & 0xFF] : nullptr;
  return page ? &page[code & 0xFF] : nullptr;
}
inline uint32_t upper_of(const CHARSET_INFO *cs, uint32_t c) {
  const UNICODE_CASE *r = case_of(cs, c);
  return r ? r->upper : c;
}
inline uint32_t lower_of(const CHARSET_INFO *cs, uint32_t c) {
  const UNICODE_CASE *r = case_of(cs, c);
  return r ? r->lower : c;
}
inline uint32_t sort_of(const CHARSET_INFO *cs, uint32_t c) {
  const UNICODE_CASE *r = case_of(cs, c);
  return r ? r->sort : c;
}

size_t unicode_upper(const CHARSET_INFO *cs, char *src, size_t length, char *dst, size_t room);
size_t unicode_lower(const CHARSET_INFO *cs, char *src, size_t length, char *dst, size_t room);
size_t unicode_upper_str(const CHARSET_INFO *cs, char *text);
size_t unicode_lower_str(const CHARSET_INFO *cs, char *text);

}  // namespace quarn
