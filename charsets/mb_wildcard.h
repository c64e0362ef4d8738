// LIKE matching over characters, shared by the multi-byte and the Unicode collations. A reader
// turns the bytes at a position into one unit: its raw value (compared with the escape and the
// wildcards), its weight (compared between text and pattern) and its byte length (>= 1 unless at
// the end).
#pragma once

#include "charsets/mb_internal.h"

namespace quarn {

struct LikeUnit {
  uint32_t raw;
  uint32_t weight;
  uint32_t length;
};

// Marks a multi-byte character so that it never equals a single-byte wildcard or escape.
constexpr uint32_t kMultiByteMark = 0x1000000;

// The matching itself, for any reader whose units have `raw` and `length`; same(text unit,
// pattern unit) says whether two characters match. 0 on match, 1 on mismatch, -1 when no later
// start can match either.
template <class Reader, class Same>
int wildcard_match(const Reader &read, const Same &same, const uchar *str, const uchar *str_end,
                   const uchar *wild, const uchar *wild_end, uint32_t escape, uint32_t w_one,
                   uint32_t w_many) {
  int result = -1;  // not found, and no later position can match either
  while (wild != wild_end) {
    for (;;) {
      auto p = read(wild, wild_end);
      if (p.raw == w_many || p.raw == w_one) break;
      wild += p.length;
      if (p.raw == escape && wild != wild_end) {
        p = read(wild, wild_end);
        wild += p.length;
      }
      if (str == str_end) return 1;
      auto s = read(str, str_end);
      str += s.length;
      if (!same(s, p)) return 1;
      if (wild == wild_end) return str != str_end;
      result = 1;
    }
    auto p = read(wild, wild_end);
    if (p.raw == w_one) {
      do {
        if (str == str_end) return result;
        str += read(str, str_end).length;
        wild += p.length;
        if (wild == wild_end) break;
        p = read(wild, wild_end);
      } while (p.raw == w_one);
      if (wild == wild_end) break;
    }
    if (p.raw == w_many) {
      wild += p.length;
      while (wild != wild_end) {
        p = read(wild, wild_end);
        if (p.raw == w_many) {
          wild += p.length;
          continue;
        }
        if (p.raw == w_one) {
          if (str == str_end) return -1;
          str += read(str, str_end).length;
          wild += p.length;
          continue;
        }
        break;
      }
      if (wild == wild_end) return 0;
      if (str == str_end) return -1;
      wild += p.length;
      if (p.raw == escape && wild != wild_end) {
        p = read(wild, wild_end);
        wild += p.length;
      }
      for (;;) {
        // next text position whose character matches the literal after the wildcard
        decltype(p) s{};
        while (str != str_end) {
          s = read(str, str_end);
          if (same(s, p)) break;
          str += s.length;
        }
        if (str == str_end) return -1;
        str += s.length;
        int tmp = wildcard_match(read, same, str, str_end, wild, wild_end, escape, w_one, w_many);
        if (tmp <= 0) return tmp;
        if (str == str_end) return -1;
        if (wild != wild_end && read(wild, wild_end).raw == w_many) return -1;
      }
    }
  }
  return str != str_end ? 1 : 0;
}

// LIKE over LikeUnit readers: two characters match when their weights are equal.
template <class Reader>
int wildcard_units(const Reader &read, const uchar *str, const uchar *str_end, const uchar *wild,
                   const uchar *wild_end, uint32_t escape, uint32_t w_one, uint32_t w_many) {
  auto same_weight = [](const LikeUnit &s, const LikeUnit &p) { return s.weight == p.weight; };
  return wildcard_match(read, same_weight, str, str_end, wild, wild_end, escape, w_one, w_many);
}

}  // namespace quarn
