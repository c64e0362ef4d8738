// Finds the compiled multi-byte descriptors by number, and small byte helpers for the tests.
#pragma once

#include <string>
#include <vector>

#include "charsets/mb_descriptors.h"
#include "quarn.h"

namespace mbtest {

// Searches the compiled table directly, without the registry's lookup functions. An unknown number
// gives nullptr, which the tests dereference unchecked.
inline const CHARSET_INFO *cs(uint32_t number) {
  for (size_t i = 0; i < quarn::charsets_multibyte_count; i++)
    if (compiled_charsets_multibyte[i].number == number) return &compiled_charsets_multibyte[i];
  return nullptr;
}

// Builds by length, so zero bytes survive, as the ucs2 tests need.
inline std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int c : b) s.push_back(static_cast<char>(c));
  return s;
}

inline uint32_t valid(const CHARSET_INFO *c, const std::string &s) {
  return c->charset_ops->valid_mbchar_len(c, s.data(), s.data() + s.size());
}

inline int decode(const CHARSET_INFO *c, const std::string &s, uint32_t *code) {
  auto p = reinterpret_cast<const unsigned char *>(s.data());
  return c->charset_ops->decode_char(c, code, p, p + s.size());
}

// Returns an empty string for any result of 0 or less; pass result to tell an unmapped code point
// from lack of room. Eight bytes hold even the five-byte filename form.
inline std::string encode(const CHARSET_INFO *c, uint32_t code, int *result = nullptr) {
  unsigned char buf[8];
  int n = c->charset_ops->encode_char(c, code, buf, buf + sizeof buf);
  if (result) *result = n;
  return n > 0 ? std::string(reinterpret_cast<char *>(buf), static_cast<size_t>(n)) : "";
}

}  // namespace mbtest
