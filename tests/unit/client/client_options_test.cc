// The client option groups: which names a connection recognises in option files and what each
// one sets in the handle's options.
#include <gtest/gtest.h>

#include "tests/unit/config/temp_dir.h"

#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/client_options.h"
#include "config/defaults_internal.h"

namespace {

// Feeds option text through a real file into a fresh handle and checks the fields it leaves there.
// Each test calls read, which rewrites the same opts.cnf, has read_default_options parse it and
// returns a reference to the handle's own options, not a copy. Values from an earlier read
// therefore stay until a later line or the test itself overwrites them. Tests that run several
// texts through one handle reset the fields they check before each read.
class ClientOptionGroups : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("quarn-client-opts");
    // Clears the environment variable and the remembered defaults files before the handle exists,
    // so that neither the caller's shell nor an earlier test influences what is read.
    unset_env("QUARN_GROUP_SUFFIX");
    quarn::cfg::forget_defaults_files();
    handle_ = quarn_init(nullptr);
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    quarn_close(handle_);
    std::filesystem::remove_all(dir_);
  }
  QUARN_OPTIONS &read(const std::string &text, const char *group = nullptr) {
    std::string path = dir_ + "/opts.cnf";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before read_default_options opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    read_default_options(&handle_->options, path.c_str(), group);
    return handle_->options;
  }
  std::string dir_;
  QUARN *handle_ = nullptr;
};

}  // namespace

TEST_F(ClientOptionGroups, TextsNumbersAndFlags) {
  QUARN_OPTIONS &o = read(
      "[client]\n"
      "port=3310\n"
      "host=db.example\n"
      "user=alice\n"
      "pass=secret\n"  // a unique beginning selects "password"
      "database=shop\n"
      "ssl-ca=/ca.pem\n"  // exact, although it also begins "ssl-capath"
      "ssl-c=/ignored\n"  // begins several names: ignored
      "socket=/tmp/s\n"
      "compress\n"
      "return_found_rows\n"
      "multi-queries\n"
      "secure-auth\n"
      "max-allowed-packet=65536\n"
      "connect-timeout=9\n"
      "default-character-set=utf8\n"
      "report-data-truncation=0\n"
      "nonsense=1\n"
      "port\n");  // needs a value: ignored
  // The text ends with a bare port line that must leave this earlier value standing.
  EXPECT_EQ(o.port, 3310u);
  EXPECT_STREQ(o.host, "db.example");
  EXPECT_STREQ(o.user, "alice");
  EXPECT_STREQ(o.password, "secret");
  EXPECT_STREQ(o.db, "shop");
  EXPECT_STREQ(o.ssl_ca, "/ca.pem");
  EXPECT_EQ(o.ssl_capath, nullptr);
  EXPECT_EQ(o.ssl_cert, nullptr);
  EXPECT_STREQ(o.unix_socket, "/tmp/s");
  EXPECT_EQ(o.compress, 1);
  EXPECT_NE(o.client_flag & CAP_COMPRESS, 0u);
  EXPECT_NE(o.client_flag & CAP_FOUND_ROWS, 0u);
  // multi-queries has to turn on both bits, so the masked value is compared with the full pair; a
  // test for nonzero would pass with one of them.
  EXPECT_EQ(o.client_flag & (CAP_MULTI_STATEMENTS | CAP_MULTI_RESULTS),
            CAP_MULTI_STATEMENTS | CAP_MULTI_RESULTS);
  EXPECT_EQ(o.secure_auth, 1);
  EXPECT_EQ(o.max_allowed_packet, 65536u);
  EXPECT_EQ(o.connect_timeout, 9u);
  EXPECT_STREQ(o.charset_name, "utf8");
  EXPECT_EQ(o.report_data_truncation, 0);
}

// A pipe value fills two fields: pipe=7 selects the pipe protocol and stores 7 as the connect
// timeout. In the two-line cases a valid later line overrides the earlier one, while an unknown
// value leaves it alone, so tcp followed by carrier-pigeon ends as tcp.
TEST_F(ClientOptionGroups, PipeProtocolAndLocalInfile) {
  struct Case {
    const char *text;
    uint32_t protocol;
    uint32_t timeout;
    bool local_files;
  } cases[] = {
      {"[client]\npipe=7\n", QUARN_PROTOCOL_PIPE, 7, false},
      {"[client]\nprotocol=tcp\n", QUARN_PROTOCOL_TCP, 0, false},
      {"[client]\nprotocol=mem\n", QUARN_PROTOCOL_MEMORY, 0, false},
      {"[client]\nprotocol=tcp\nprotocol=carrier-pigeon\n", QUARN_PROTOCOL_TCP, 0,
       false},  // ignored, no exit
      {"[client]\nlocal-infile\n", 0, 0, true},
      {"[client]\nlocal-infile=1\nlocal-infile=0\n", 0, 0, false},
      {"[client]\nlocal_infile\ndisable-local-infile\n", 0, 0, false},
  };
  for (const Case &c : cases) {
    // All cases share one handle. Without this reset the protocol=tcp case, which expects a
    // timeout of 0, would still see the 7 from pipe=7.
    handle_->options.protocol = 0;
    handle_->options.connect_timeout = 0;
    handle_->options.client_flag &= ~CAP_LOCAL_FILES;
    // gtest allows one stderr capture at a time, so every case ends its capture right after the
    // read, whether or not it looks at the text.
    testing::internal::CaptureStderr();
    QUARN_OPTIONS &o = read(c.text);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.protocol, c.protocol) << c.text;
    EXPECT_EQ(o.connect_timeout, c.timeout) << c.text;
    EXPECT_EQ((o.client_flag & CAP_LOCAL_FILES) != 0, c.local_files) << c.text;
    if (strstr(c.text, "pigeon")) {
      EXPECT_NE(err.find("Unknown option to protocol: carrier-pigeon"), std::string::npos);
    }
  }
}

TEST_F(ClientOptionGroups, LaterLinesWinAndInitCommandsKeepTheirEquals) {
  QUARN_OPTIONS &o = read(
      "[app]\nuser=from-app\n"
      "[client]\nuser=from-client\ninit_command=SET @a=1\nshared-memory-base-name=FIRST\n"
      "shared-memory-base-name=SECOND\n",
      "app");
  EXPECT_STREQ(o.user, "from-client");  // read later in the file
  ASSERT_NE(o.init_commands, nullptr);
  ASSERT_EQ(o.init_commands->elements, 1u);
  // The array keeps char pointers in a raw buffer, hence the cast before the first element is
  // read. The value is split off at the first equals sign, so the second one stays in the command.
  EXPECT_STREQ(*reinterpret_cast<char **>(o.init_commands->buffer), "SET @a=1");
  EXPECT_STREQ(o.shared_memory_base_name, "SECOND");
}

TEST_F(ClientOptionGroups, SslModeNamesAModeAndAnUnknownOneIsIgnored) {
  struct Case {
    const char *text;
    unsigned char mode;
  } cases[] = {
      {"[client]\nssl-mode=VERIFY_IDENTITY\n", QUARN_SSL_MODE_VERIFY_IDENTITY},
      {"[client]\nssl_mode=required\n", QUARN_SSL_MODE_REQUIRED},  // case and "_" ignored
      {"[client]\nssl-mode=verify_ca\nssl-mode=disabled\n", QUARN_SSL_MODE_DISABLED},
      {"[client]\nssl-mode=PREF\n", QUARN_SSL_MODE_PREFERRED},  // a unique beginning
      {"[client]\nssl-mode=VERIFY\n", QUARN_SSL_MODE_DEFAULT},  // begins two: ignored
      {"[client]\nssl-mode=STRICT\n", QUARN_SSL_MODE_DEFAULT},
      {"[client]\nssl-mode\n", QUARN_SSL_MODE_DEFAULT},  // needs a value
  };
  for (const Case &c : cases) {
    // An ignored value leaves the mode as it was: without the reset the VERIFY case would find
    // PREFERRED left by the PREF case before it.
    handle_->options.ssl_mode = QUARN_SSL_MODE_DEFAULT;
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(c.text).ssl_mode, c.mode) << c.text;
    std::string err = testing::internal::GetCapturedStderr();
    if (strstr(c.text, "STRICT")) {
      EXPECT_NE(err.find("Unknown option to ssl-mode: STRICT"), std::string::npos);
    }
  }
}
