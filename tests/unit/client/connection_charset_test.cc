// The connection's character set: the directory its lookups use, what the process-wide
// setting sees meanwhile, and the directory its 2019 message names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "charsets/registry.h"
#include "client/client.h"
#include "runtime/runtime.h"

namespace {

// What the runtime's error hook saw: each message with the process-wide directory setting
// at that moment, i.e. in the middle of the connection's lookup.
struct SeenMessage {
  int number;
  std::string text;
  const char *process_directory;
};
std::vector<SeenMessage> seen;

int record_message(int number, const char *message, uint32_t) {
  seen.push_back({number, message, charset_directory});
  return 0;
}

struct ConnectionCharset : ::testing::Test {
  QUARN *h = nullptr;
  xo_error_hook_t saved_hook = nullptr;
  void SetUp() override {
    h = quarn_init(nullptr);
    ASSERT_NE(h, nullptr);
    seen.clear();
    saved_hook = error_hook;
    error_hook = record_message;
  }
  void TearDown() override {
    error_hook = saved_hook;
    charset_directory = nullptr;
    quarn_close(h);
  }
};

// The connection's own directory reaches its lookups (the registry's message names it) without
// passing through the process-wide setting, which another thread's lookup or a freed handle
// could otherwise leave pointing at this handle's option text.
TEST_F(ConnectionCharset, OwnDirectoryReachesTheLookupWithoutTheProcessWideSetting) {
  struct Case {
    const char *process_setting;
    const char *option;
    const char *index_in_message;  // the index file the registry's error 22 names
    const char *path_in_2019;
  } cases[] = {
      {nullptr, "/conn/dir/", "\\conn\\dir\\Index.xml", "/conn/dir/"},
      {"/app/dir", "/conn/dir/", "\\conn\\dir\\Index.xml", "/conn/dir/"},
      {"/app/dir", nullptr, "\\app\\dir\\Index.xml", "\\app\\dir\\"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option != nullptr ? c.option : "(no option)");
    seen.clear();
    charset_directory = c.process_setting;
    ASSERT_EQ(quarn_options(h, QUARN_OPT_SET_CHARSET_NAME, "no_such_set"), 0);
    ASSERT_EQ(quarn_options(h, QUARN_OPT_SET_CHARSET_DIR, c.option), 0);
    EXPECT_EQ(init_character_set(h), 1);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, 22);
    EXPECT_NE(seen[0].text.find(c.index_in_message), std::string::npos) << seen[0].text;
    EXPECT_EQ(seen[0].process_directory, c.process_setting) << "changed during the lookup";
    EXPECT_EQ(charset_directory, c.process_setting);
    EXPECT_EQ(quarn_errno(h), uint32_t(CERR_CANT_READ_CHARSET));
    EXPECT_EQ(
        std::string(quarn_error(h)),
        std::string("Can't initialize character set no_such_set (path: ") + c.path_in_2019 + ")");
  }
}

// quarn_set_character_set names the directory in force for the failed lookup: the
// connection's own (as the registry writes directories) when it has one.
TEST_F(ConnectionCharset, SetCharacterSetNamesTheDirectoryInForce) {
  char compiled_default[CHARSETS_DIRECTORY_SIZE];
  charsets_directory(compiled_default);
  struct Case {
    const char *option;
    std::string path;
  } cases[] = {
      {"/conn/dir", "\\conn\\dir\\"},
      {nullptr, compiled_default},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.option != nullptr ? c.option : "(no option)");
    ASSERT_EQ(quarn_options(h, QUARN_OPT_SET_CHARSET_DIR, c.option), 0);
    EXPECT_EQ(quarn_set_character_set(h, "no_such_set"), CERR_CANT_READ_CHARSET);
    EXPECT_EQ(std::string(quarn_error(h)),
              "Can't initialize character set no_such_set (path: " + c.path + ")");
    EXPECT_EQ(charset_directory, nullptr);
  }
}

}  // namespace
