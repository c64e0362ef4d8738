// The connection handle before any connect: defaults, every option code, the TLS settings,
// the error accessors and releasing the handle.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "charsets/registry.h"
#include "client/client.h"
#include "runtime/alloc_failure.h"

namespace {

// Exercises a handle that never connects: its defaults, the options written into it, the error
// accessors and its release. The fixture creates a library-allocated handle for each HandleTest
// and closes it afterwards, so option copies still held at the end go through the release path as
// well. Tests in the Handle suite manage their own handles, because they need a null one, a record
// owned by the caller or failing allocations. An error with no handle to hold it goes to a
// library-wide slot, read by passing null to the accessors.
struct HandleTest : ::testing::Test {
  QUARN *h = nullptr;
  void SetUp() override {
    h = quarn_init(nullptr);
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override { quarn_close(h); }
};

TEST_F(HandleTest, FreshHandleHasDefaultsAndNoError) {
  EXPECT_EQ(quarn_errno(h), 0u);
  EXPECT_STREQ(quarn_error(h), "");
  EXPECT_STREQ(quarn_sqlstate(h), "00000");
  EXPECT_EQ(h->options.connect_timeout, 20u);
  EXPECT_EQ(h->options.client_flag & CAP_LOCAL_FILES, 0u) << "local uploads start off";
  EXPECT_EQ(h->options.methods_to_use, 16u);
  EXPECT_EQ(h->options.report_data_truncation, 1);
  EXPECT_STREQ(h->options.shared_memory_base_name, "QUARN");
  // The links of a fresh handle point back to the handle itself; last_used_slave is the one that
  // starts null.
  EXPECT_EQ(h->master, h);
  EXPECT_EQ(h->next_slave, h);
  EXPECT_EQ(h->last_used_con, h);
  EXPECT_EQ(h->last_used_slave, nullptr);
  EXPECT_EQ(h->rpl_pivot, 1);
  EXPECT_EQ(h->reconnect, 0);
  EXPECT_EQ(h->free_me, 1);
  EXPECT_EQ(h->methods, nullptr);
  EXPECT_EQ(h->charset, default_charset);
  EXPECT_EQ(h->status, QUARN_STATUS_READY);
}

TEST_F(HandleTest, NumericOptionsStoreTheirValue) {
  struct Case {
    uint32_t code;
    // A pointer to member names the field each code must change, so one loop can check them all.
    uint32_t QUARN_OPTIONS::*field;
  } cases[] = {
      {QUARN_OPT_CONNECT_TIMEOUT, &QUARN_OPTIONS::connect_timeout},
      {QUARN_OPT_READ_TIMEOUT, &QUARN_OPTIONS::read_timeout},
      {QUARN_OPT_WRITE_TIMEOUT, &QUARN_OPTIONS::write_timeout},
      {QUARN_OPT_PROTOCOL, &QUARN_OPTIONS::protocol},
  };
  // Numeric options are passed by address, and the number behind the pointer is what gets stored.
  uint32_t value = 77;
  for (const Case &c : cases) {
    EXPECT_EQ(quarn_options(h, c.code, &value), 0) << c.code;
    EXPECT_EQ(h->options.*(c.field), 77u) << c.code;
  }
  uint32_t odd_protocol = 99;  // any value is stored
  EXPECT_EQ(quarn_options(h, QUARN_OPT_PROTOCOL, &odd_protocol), 0);
  EXPECT_EQ(h->options.protocol, 99u);
}

TEST_F(HandleTest, TextOptionsAreCopies) {
  struct Case {
    uint32_t code;
    char *QUARN_OPTIONS::*field;
  } cases[] = {
      {QUARN_OPT_READ_DEFAULT_FILE, &QUARN_OPTIONS::option_file},
      {QUARN_OPT_READ_DEFAULT_GROUP, &QUARN_OPTIONS::option_group},
      {QUARN_OPT_SET_CHARSET_DIR, &QUARN_OPTIONS::charset_dir},
      {QUARN_OPT_SET_CHARSET_NAME, &QUARN_OPTIONS::charset_name},
      {QUARN_OPT_SHARED_MEMORY_BASE_NAME, &QUARN_OPTIONS::shared_memory_base_name},
      {QUARN_OPT_CLIENT_STRING, &QUARN_OPTIONS::client_string},
  };
  for (const Case &c : cases) {
    char text[] = "first";
    ASSERT_EQ(quarn_options(h, c.code, text), 0) << c.code;
    text[0] = 'X';  // the caller keeps its string
    EXPECT_STREQ(h->options.*(c.field), "first") << c.code;
    EXPECT_EQ(quarn_options(h, c.code, "second"), 0);  // the first copy is released (ASan)
    EXPECT_STREQ(h->options.*(c.field), "second") << c.code;
  }
}

TEST_F(HandleTest, SharedMemoryBaseNameNeverFreesTheBuiltInDefault) {
  // Keeps the initial pointer for the last check. The first replacement drops the built-in text
  // and the second drops a copy made by the library, and just the copy may be freed.
  const char *builtin = h->options.shared_memory_base_name;
  ASSERT_EQ(quarn_options(h, QUARN_OPT_SHARED_MEMORY_BASE_NAME, "one"), 0);
  ASSERT_EQ(quarn_options(h, QUARN_OPT_SHARED_MEMORY_BASE_NAME, "two"), 0);
  EXPECT_STREQ(h->options.shared_memory_base_name, "two");
  EXPECT_STREQ(builtin, "QUARN");  // still readable: it was never freed
}

TEST_F(HandleTest, FlagAndByteOptions) {
  uint32_t zero = 0, one = 1;
  // A null value turns local uploads on, as does a pointer to a nonzero number; a pointer to zero
  // turns them off.
  EXPECT_EQ(quarn_options(h, QUARN_OPT_LOCAL_INFILE, nullptr), 0);
  EXPECT_NE(h->options.client_flag & CAP_LOCAL_FILES, 0u);
  EXPECT_EQ(quarn_options(h, QUARN_OPT_LOCAL_INFILE, &zero), 0);
  EXPECT_EQ(h->options.client_flag & CAP_LOCAL_FILES, 0u);
  EXPECT_EQ(quarn_options(h, QUARN_OPT_LOCAL_INFILE, &one), 0);
  EXPECT_NE(h->options.client_flag & CAP_LOCAL_FILES, 0u);

  EXPECT_EQ(quarn_options(h, QUARN_OPT_COMPRESS, nullptr), 0);
  EXPECT_NE(h->options.client_flag & CAP_COMPRESS, 0u);
  EXPECT_EQ(h->options.compress, 1);
  EXPECT_EQ(quarn_options(h, QUARN_OPT_NAMED_PIPE, nullptr), 0);
  EXPECT_EQ(h->options.protocol, uint32_t(QUARN_PROTOCOL_PIPE));

  // The value 5 tells the storing rules apart: secure_auth and reconnect keep it as 5,
  // report_data_truncation reduces it to 1, and the certificate option turns it into a capability
  // bit.
  char byte = 5;
  EXPECT_EQ(quarn_options(h, QUARN_OPT_SECURE_AUTH, &byte), 0);
  EXPECT_EQ(h->options.secure_auth, 5) << "stored unchanged";
  EXPECT_EQ(quarn_options(h, QUARN_OPT_REPORT_DATA_TRUNCATION, &byte), 0);
  EXPECT_EQ(h->options.report_data_truncation, 1) << "normalised to 1";
  char off = 0;
  EXPECT_EQ(quarn_options(h, QUARN_OPT_REPORT_DATA_TRUNCATION, &off), 0);
  EXPECT_EQ(h->options.report_data_truncation, 0);
  // This setting lives in the handle itself, not in its options record.
  EXPECT_EQ(quarn_options(h, QUARN_OPT_RECONNECT, &byte), 0);
  EXPECT_EQ(h->reconnect, 5);
  EXPECT_EQ(quarn_options(h, QUARN_OPT_SSL_VERIFY_SERVER_CERT, &byte), 0);
  EXPECT_NE(h->options.client_flag & CAP_SSL_VERIFY_SERVER_CERT, 0u);
  EXPECT_EQ(quarn_options(h, QUARN_OPT_SSL_VERIFY_SERVER_CERT, &off), 0);
  EXPECT_EQ(h->options.client_flag & CAP_SSL_VERIFY_SERVER_CERT, 0u);

  // These codes need no value, since the code itself is what ends up in methods_to_use. The loop
  // starts at 14 because a fresh handle already holds 16.
  for (uint32_t code : {14u, 15u, 16u}) {
    EXPECT_EQ(quarn_options(h, code, nullptr), 0);
    EXPECT_EQ(h->options.methods_to_use, code);
  }
}

TEST_F(HandleTest, UnknownCodesChangeNothing) {
  // A shallow copy that owns nothing. Comparing it byte by byte covers the pointers too, so a
  // string replaced by an equal one at another address would also be noticed.
  QUARN_OPTIONS before = h->options;
  uint32_t value = 1;
  for (uint32_t code : {13u, 23u, 1000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(quarn_options(h, code, &value), 1) << code;
    EXPECT_EQ(memcmp(&before, &h->options, sizeof(before)), 0) << code;
  }
  // The refusal shows in the return value alone; no error is recorded in the handle.
  EXPECT_EQ(quarn_errno(h), 0u);
}

TEST_F(HandleTest, InitCommandsAccumulateInOrder) {
  // Repeating this option appends a command, whereas repeating one of the text options above
  // replaces its value.
  for (const char *text : {"set a=1", "set b=2", "set c=3", "set d=4", "set e=5", "set f=6"})
    EXPECT_EQ(quarn_options(h, QUARN_OPT_INIT_COMMAND, text), 0);
  ASSERT_NE(h->options.init_commands, nullptr);
  ASSERT_EQ(h->options.init_commands->elements, 6u);
  char **texts = reinterpret_cast<char **>(h->options.init_commands->buffer);
  EXPECT_STREQ(texts[0], "set a=1");
  EXPECT_STREQ(texts[5], "set f=6");
}

TEST_F(HandleTest, SslModeTakesKnownModesOnly) {
  EXPECT_EQ(h->options.ssl_mode, QUARN_SSL_MODE_DEFAULT);
  uint32_t mode = QUARN_SSL_MODE_VERIFY_IDENTITY;
  EXPECT_EQ(quarn_options(h, QUARN_OPT_SSL_MODE, &mode), 0);
  EXPECT_EQ(h->options.ssl_mode, QUARN_SSL_MODE_VERIFY_IDENTITY);
  // Unlike QUARN_OPT_PROTOCOL, which stores any number, this option refuses values it does not
  // know and keeps the mode set before. A null value is refused too.
  for (uint32_t unknown : {6u, 255u, 0xFFFFFFFFu}) {
    EXPECT_EQ(quarn_options(h, QUARN_OPT_SSL_MODE, &unknown), 1) << unknown;
    EXPECT_EQ(h->options.ssl_mode, QUARN_SSL_MODE_VERIFY_IDENTITY) << unknown;
  }
  EXPECT_EQ(quarn_options(h, QUARN_OPT_SSL_MODE, nullptr), 1);
}

TEST_F(HandleTest, SslSetReplacesAndClears) {
  EXPECT_EQ(quarn_ssl_set(h, "k", "c", "a", "p", "x"), 0);
  EXPECT_STREQ(h->options.ssl_key, "k");
  EXPECT_STREQ(h->options.ssl_cipher, "x");
  // Every call replaces all five settings, so a null argument clears its field instead of keeping
  // the old text: the key k and the authority a are gone afterwards.
  EXPECT_EQ(quarn_ssl_set(h, nullptr, "c2", nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(h->options.ssl_key, nullptr);
  EXPECT_STREQ(h->options.ssl_cert, "c2");
  EXPECT_EQ(h->options.ssl_ca, nullptr);
}

TEST(Handle, CallerSuppliedRecordIsZeroedAndNeverFreed) {
  QUARN record;
  // Fills the record with nonzero bytes so that a field quarn_init failed to clear would show;
  // affected_rows, for one, would not read as 0.
  memset(&record, 0x5A, sizeof(record));
  ASSERT_EQ(quarn_init(&record), &record);
  EXPECT_EQ(record.free_me, 0);
  EXPECT_EQ(record.options.connect_timeout, 20u);
  EXPECT_EQ(record.affected_rows, 0u);
  // Gives quarn_close something allocated to release from a record it must not free.
  quarn_options(&record, QUARN_OPT_INIT_COMMAND, "select 1");
  quarn_close(&record);  // frees the options, not the record on the stack (ASan would tell)
  quarn_close(nullptr);
}

TEST(Handle, NullHandleAccessorsUseTheLibraryWideSlot) {
  // Without a handle the SQL state is fixed: the HY000 passed to the setter below is not kept,
  // although the number and the message are.
  EXPECT_STREQ(quarn_sqlstate(nullptr), "08001");
  set_quarn_error(nullptr, CERR_UNKNOWN_HOST, "HY000");
  EXPECT_EQ(quarn_errno(nullptr), uint32_t(CERR_UNKNOWN_HOST));
  EXPECT_STREQ(quarn_error(nullptr), client_errors[CERR_UNKNOWN_HOST - 2000]);
  EXPECT_STREQ(quarn_sqlstate(nullptr), "08001");
}

TEST(Handle, InitWithoutMemoryReports2008) {
  QUARN *probe = quarn_init(nullptr);  // the runtime is started outside the failing window
  quarn_close(probe);
  quarn::alloc_failure_reset();
  quarn::alloc_fail_after(0, true);
  QUARN *h = quarn_init(nullptr);
  // Ends the failing window before the checks, so that nothing but quarn_init runs inside it.
  quarn::alloc_failure_reset();
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(quarn_errno(nullptr), uint32_t(CERR_OUT_OF_MEMORY));
  EXPECT_STREQ(quarn_error(nullptr), "Quarn client ran out of memory");
}

TEST(Handle, OptionsSurviveEveryAllocationFailure) {
  quarn_close(quarn_init(nullptr));
  quarn::torture_allocations([] {
    QUARN *h = quarn_init(nullptr);
    // When the failing allocation is the handle's own, there is nothing to set or close.
    if (h == nullptr) return;
    // The results are not checked, as any of these calls may be the one that fails. What matters
    // is that quarn_close copes with whichever options were stored.
    quarn_options(h, QUARN_OPT_INIT_COMMAND, "set a=1");
    quarn_options(h, QUARN_OPT_INIT_COMMAND, "set b=2");
    quarn_options(h, QUARN_OPT_SET_CHARSET_NAME, "utf8");
    quarn_options(h, QUARN_OPT_SHARED_MEMORY_BASE_NAME, "shm");
    quarn_ssl_set(h, "k", nullptr, "ca", nullptr, nullptr);
    quarn_close(h);
  });
}

}  // namespace
