// The exported escaping functions on a connection handle: the handle's character set, the
// server's no-backslash mode, the default set of quarn_escape_string, hex strings, removing
// escapes, and the character-set description.
#include <gtest/gtest.h>

#include <stddef.h>

#include <string>

#include "charsets/registry.h"
#include "quarn.h"

namespace {

// Each test gets its own handle from SetUp, which stays unconnected: use() writes the handle's
// charset field directly, and one test sets the server status bit by hand. Tests therefore call
// use() first and then the exported function, whose result depends on that handle state. A status
// bit once set stays on for the rest of its test, across later use() calls.
class EscapeApi : public testing::Test {
 protected:
  void SetUp() override {
    handle_ = quarn_init(nullptr);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override { quarn_close(handle_); }
  void use(const char *collation) {
    handle_->charset = charset_by_collation_name(collation, 0);
    ASSERT_NE(handle_->charset, nullptr) << collation;
  }
  std::string escape(const std::string &in) {
    // In the worst case every byte becomes two, plus the NUL: 5 input bytes need 11. The 0x7E fill
    // makes a missing terminator show up in the check below.
    std::string out(2 * in.size() + 1, '\x7E');
    uint32_t n =
        quarn_real_escape_string(handle_, out.data(), in.data(), static_cast<uint32_t>(in.size()));
    EXPECT_EQ(out[n], '\0');
    return out.substr(0, n);
  }
  QUARN *handle_ = nullptr;
};

TEST_F(EscapeApi, FollowsTheHandlesCharacterSetAndMode) {
  use("latin1_swedish_ci");
  EXPECT_EQ(escape(std::string("a'\\\0b", 5)), std::string("a\\'\\\\\\0b"));
  use("gbk_chinese_ci");
  EXPECT_EQ(escape("\xBF\x5C"), "\xBF\x5C");
  // BF 27 is no gbk character, so the lead gets a backslash as well. With only the quote escaped,
  // the bytes would be BF 5C 27, and a gbk reader would take BF 5C as one character and see a bare
  // quote.
  EXPECT_EQ(escape("\xBF\x27"), "\\\xBF\\'");
  use("sjis_japanese_ci");
  EXPECT_EQ(escape("\x95\x5C"), "\x95\x5C");
  EXPECT_EQ(escape("\x95"), "\\\x95");
  handle_->server_status |= SERVER_STATUS_NO_BACKSLASH_ESCAPES;
  EXPECT_EQ(escape(std::string("'\\\0", 3)), std::string("''\\\0", 4));
  EXPECT_EQ(escape("\x95'"), "\x95''");
  use("big5_chinese_ci");
  EXPECT_EQ(escape("\xA4\x5C'"), "\xA4\x5C''");
}

TEST_F(EscapeApi, EscapeStringUsesTheDefaultSetWhateverTheConnection) {
  use("gbk_chinese_ci");
  char out[8];
  // No handle is passed, so the gbk choice has no effect: BF stands alone and 5C is doubled,
  // giving three bytes.
  EXPECT_EQ(quarn_escape_string(out, "\xBF\x5C", 2), 3u);
  EXPECT_STREQ(out, "\xBF\\\\");
}

TEST_F(EscapeApi, HexString) {
  char out[5];
  EXPECT_EQ(quarn_hex_string(out, "\x00\xAB", 2), 4u);
  EXPECT_STREQ(out, "00AB");
  EXPECT_EQ(quarn_hex_string(out, "", 0), 0u);
  EXPECT_STREQ(out, "");
}

TEST_F(EscapeApi, RemoveEscapeKeepsMultiByteCharactersWhole) {
  use("sjis_japanese_ci");
  // The literal is split after \x5C because the following c is a hex digit and would be read as
  // part of the escape.
  char text[] =
      "a\\'b\x95\x5C"
      "c\\\\d\\";
  xoodbc_remove_escape(handle_, text);
  EXPECT_STREQ(text,
               "a'b\x95\x5C"
               "c\\d\\");  // a trailing lone backslash stays
  use("latin1_swedish_ci");
  char plain[] = "\x95\\\\";
  xoodbc_remove_escape(handle_, plain);
  EXPECT_STREQ(plain, "\x95\\");
}

TEST_F(EscapeApi, CharacterSetNameAndInfo) {
  use("utf8_general_ci");
  EXPECT_STREQ(quarn_character_set_name(handle_), "utf8");
  CHARSET_SUMMARY info{};
  quarn_get_character_set_info(handle_, &info);
  EXPECT_EQ(info.number, 33u);
  EXPECT_STREQ(info.charset_name, "utf8");
  EXPECT_STREQ(info.collation_name, "utf8_general_ci");
  EXPECT_STREQ(info.comment, "");
  EXPECT_EQ(info.min_char_len, 1u);
  EXPECT_EQ(info.max_char_len, 3u);
  EXPECT_TRUE(info.state & CHARSET_PRIMARY);
  EXPECT_TRUE(info.state & CHARSET_AVAILABLE);
  use("ucs2_bin");
  quarn_get_character_set_info(handle_, &info);
  EXPECT_EQ(info.min_char_len, 2u);
  EXPECT_STREQ(quarn_character_set_name(handle_), "ucs2");
}

// The record's layout is part of the ABI: a change has to be a conscious one.
static_assert(offsetof(CHARSET_SUMMARY, state) == 4);
static_assert(offsetof(CHARSET_SUMMARY, charset_name) == 8);
// Three pointers lie between offset 8 and dir, which puts it at 32 with 8-byte pointers.
static_assert(offsetof(CHARSET_SUMMARY, dir) == 8 + 3 * sizeof(void *));
static_assert(offsetof(CHARSET_SUMMARY, min_char_len) == 8 + 4 * sizeof(void *));
static_assert(sizeof(CHARSET_SUMMARY) == 16 + 4 * sizeof(void *));

}  // namespace
