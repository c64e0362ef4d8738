// Looks up the Unicode collations through the registry and runs their operations on UTF-8
// test strings, converted to UCS-2 for the ucs2 collations.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charsets/registry.h"
#include "quarn.h"

namespace ucatest {

inline const CHARSET_INFO *collation(const std::string &name) {
  return charset_by_collation_name(name.c_str(), 0);
}

// Code points of a UTF-8 string (the tests write well-formed BMP text only).
inline std::vector<uint32_t> code_points(const std::string &s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : 3;
    uint32_t code = n == 1 ? c : n == 2 ? (c & 0x1F) : (c & 0x0F);
    for (int k = 1; k < n; k++) code = code << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(code);
    i += static_cast<size_t>(n);
  }
  return out;
}

// The text in the encoding of the collation's character set.
inline std::string in(const CHARSET_INFO *cs, const std::string &utf8) {
  if (cs->min_char_len != 2) return utf8;
  std::string out;
  for (uint32_t c : code_points(utf8)) {
    out.push_back(static_cast<char>(c >> 8));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  return out;
}

inline const unsigned char *u(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

inline int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

inline int compare(const CHARSET_INFO *cs, const std::string &a, const std::string &b) {
  std::string x = in(cs, a), y = in(cs, b);
  return sign(cs->collation_ops->compare(cs, u(x), x.size(), u(y), y.size(), 0));
}
inline int compare_padded(const CHARSET_INFO *cs, const std::string &a, const std::string &b) {
  std::string x = in(cs, a), y = in(cs, b);
  return sign(cs->collation_ops->compare_padded(cs, u(x), x.size(), u(y), y.size(), 0));
}
inline std::string sort_key(const CHARSET_INFO *cs, const std::string &a, size_t room = 0) {
  std::string x = in(cs, a);
  if (room == 0) room = cs->collation_ops->sort_key_length(cs, x.size() + 8);
  std::string key(room, '\xAA');
  size_t n = cs->collation_ops->sort_key(cs, reinterpret_cast<unsigned char *>(key.data()), room,
                                         u(x), x.size());
  key.resize(n);
  return key;
}
inline int like(const CHARSET_INFO *cs, const std::string &text, const std::string &pattern) {
  std::string t = in(cs, text), p = in(cs, pattern);
  return cs->collation_ops->wildcard_compare(cs, t.data(), t.data() + t.size(), p.data(),
                                             p.data() + p.size(), '\\', '_', '%');
}

// Every collation under test: the ucs2 and utf8 form of each name suffix.
inline std::vector<std::string> both(const std::string &suffix) {
  return {"utf8_" + suffix, "ucs2_" + suffix};
}

}  // namespace ucatest
