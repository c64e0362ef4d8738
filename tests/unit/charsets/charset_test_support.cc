/*
 * Lets tests call a collation's operations with std::string: the wrappers pass pointers and
 * lengths to collation_ops and return the raw result, of which callers often need only the sign.
 * Linking this code in also registers a gtest environment that starts the runtime before the first
 * test, so look up descriptors inside test bodies.
 */
#include "charset_test_support.h"

#include "quarn/runtime.h"

namespace charset_test {

namespace {

class RuntimeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_FALSE(xo_init()); }
};

// gtest owns and deletes the environment, hence new. The variable exists to make the registration
// run during static initialization.
[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

}  // namespace

CHARSET_INFO *collation(const char *name) {
  CHARSET_INFO *cs = charset_by_collation_name(name, 0);
  // This records a failure but does not stop the test, so the caller can still receive null.
  EXPECT_NE(cs, nullptr) << name;
  return cs;
}

static const unsigned char *bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

int compare(const CHARSET_INFO *cs, const std::string &a, const std::string &b, bool b_is_prefix) {
  return cs->collation_ops->compare(cs, bytes(a), a.size(), bytes(b), b.size(), b_is_prefix);
}

int compare_padded(const CHARSET_INFO *cs, const std::string &a, const std::string &b) {
  return cs->collation_ops->compare_padded(cs, bytes(a), a.size(), bytes(b), b.size(), 0);
}

std::string sort_key(const CHARSET_INFO *cs, const std::string &text) {
  size_t room = cs->collation_ops->sort_key_length(cs, text.size() + 8);
  std::string key(room, '\0');
  size_t n = cs->collation_ops->sort_key(cs, reinterpret_cast<unsigned char *>(key.data()), room,
                                         bytes(text), text.size());
  key.resize(n);
  return key;
}

std::pair<uint32_t, uint32_t> hash(const CHARSET_INFO *cs, const std::string &text) {
  // Fixed start values make the hashes of separate calls comparable.
  uint32_t nr1 = 1, nr2 = 4;
  cs->collation_ops->hash(cs, bytes(text), text.size(), &nr1, &nr2);
  return {nr1, nr2};
}

int wildcard(const CHARSET_INFO *cs, const std::string &text, const std::string &pattern) {
  return cs->collation_ops->wildcard_compare(cs, text.data(), text.data() + text.size(),
                                             pattern.data(), pattern.data() + pattern.size(), '\\',
                                             '_', '%');
}

std::string latin1(const char *utf8) {
  std::string out;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(utf8); *p; p++) {
    if (*p < 0x80) {
      out += static_cast<char>(*p);
    } else {
      // Two-byte sequences up to U+00FF fit: "Å" is C3 85, giving (3 << 6) | 5 = 0xC5.
      uint32_t u = ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
      out += static_cast<char>(u);
      p++;
    }
  }
  return out;
}

std::vector<CHARSET_INFO *> single_byte_collations() {
  std::vector<CHARSET_INFO *> out;
  for (uint32_t n = 1; n < 255; n++) {
    CHARSET_INFO *cs = charset_by_number(n, 0);
    if (cs != nullptr && cs->max_char_len == 1 && !(cs->state & CHARSET_UNICODE)) {
      out.push_back(cs);
    }
  }
  return out;
}

}  // namespace charset_test
