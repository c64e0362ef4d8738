// Shared helpers of the character-set tests: the runtime is started once for the program, and
// descriptors are looked up by name.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charsets/registry.h"

namespace charset_test {

// The descriptor of a collation; fails the test when it is missing.
CHARSET_INFO *collation(const char *name);

int compare(const CHARSET_INFO *cs, const std::string &a, const std::string &b,
            bool b_is_prefix = false);
int compare_padded(const CHARSET_INFO *cs, const std::string &a, const std::string &b);
std::string sort_key(const CHARSET_INFO *cs, const std::string &text);
std::pair<uint32_t, uint32_t> hash(const CHARSET_INFO *cs, const std::string &text);
int wildcard(const CHARSET_INFO *cs, const std::string &text, const std::string &pattern);

inline int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Text written as Latin-1 in the test source (UTF-8) turned into the bytes of a set whose
// characters the test names.
std::string latin1(const char *utf8);

// Every collation of the single-byte family, by number.
std::vector<CHARSET_INFO *> single_byte_collations();

}  // namespace charset_test
