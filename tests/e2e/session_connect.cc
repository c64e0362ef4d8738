// Connecting against quarn-testd: both scrambles and wrong passwords, compression, the database
// in the authentication or by CMD_INIT_DB, initial commands, old servers, character sets,
// change user and select db.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/test_paths.h"

#include "session_support.h"

namespace {

using namespace session_e2e;

// Runs a table of logins against one server that knows alice by --user and bob by --old-user, so
// both kinds of account are tried with right and wrong passwords. The unknown user nobody must
// fail with the same error as a wrong password.
TEST(Connect, BothScramblesAndWrongPasswords) {
  quarn_test::TestServer server({"--user", "alice:secret", "--old-user", "bob:oldpw"});
  ASSERT_TRUE(server.ok()) << server.error();
  struct Case {
    const char *user, *password;
    bool ok;
  } cases[] = {
      {"alice", "secret", true}, {"alice", "wrong", false}, {"alice", "", false},
      {"bob", "oldpw", true},    {"bob", "nope", false},    {"nobody", "x", false},
  };
  for (const Case &c : cases) {
    // Each case gets its own handle, so the state or error of one login cannot carry over to the
    // next.
    Handle h = new_handle();
    bool connected = connect(h.get(), server, c.user, c.password);
    EXPECT_EQ(connected, c.ok) << c.user << "/" << c.password << ": " << quarn_error(h.get());
    if (connected) {
      EXPECT_EQ(value_of(h.get(), "SELECT 1 + 1"), "2");
      EXPECT_STREQ(quarn_get_server_info(h.get()), "5.1.54-quarn-testd");
      // Only the numeric part of the version text counts: 5.1.54 becomes 50154 and the suffix is
      // ignored.
      EXPECT_EQ(quarn_get_server_version(h.get()), 50154u);
      EXPECT_EQ(quarn_get_proto_info(h.get()), 10u);
      EXPECT_NE(quarn_thread_id(h.get()), 0u);
      EXPECT_EQ(std::string(quarn_get_host_info(h.get())), "127.0.0.1 via TCP/IP");
    } else {
      EXPECT_EQ(quarn_errno(h.get()), 1045u) << quarn_error(h.get());
      EXPECT_STREQ(quarn_sqlstate(h.get()), "28000");
    }
  }
}

TEST(Connect, OldScrambleWhenTheGreetingIsShortAndSecureAuthRefusesIt) {
  quarn_test::TestServer server({"--user", "alice:secret", "--greeting-tail", "20"});
  ASSERT_TRUE(server.ok()) << server.error();
  Handle h = new_handle();
  ASSERT_TRUE(connect(h.get(), server, "alice", "secret")) << quarn_error(h.get());
  // Shows that the short greeting really took the capability away, so the login above succeeded
  // without the newer scramble.
  EXPECT_EQ(h->server_capabilities & CAP_SECURE_CONNECTION, 0u);
  EXPECT_EQ(value_of(h.get(), "SELECT 'old'"), "old");

  // User and password are the same as above, so the only thing that can make this connect fail is
  // the option. The error is the client's own CERR_SECURE_AUTH, not the server's 1045.
  Handle strict = new_handle();
  char on = 1;
  quarn_options(strict.get(), QUARN_OPT_SECURE_AUTH, &on);
  EXPECT_FALSE(connect(strict.get(), server, "alice", "secret"));
  EXPECT_EQ(quarn_errno(strict.get()), uint32_t(CERR_SECURE_AUTH));
}

TEST(Connect, CompressionOnAndOff) {
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  for (bool compress : {false, true}) {
    Handle h = new_handle();
    if (compress) quarn_options(h.get(), QUARN_OPT_COMPRESS, nullptr);
    ASSERT_TRUE(connect(h.get(), server)) << quarn_error(h.get());
    EXPECT_EQ(h->net.compress != 0, compress);
    // Large enough to be compressed, with a result that spans several packets.
    EXPECT_EQ(value_of(h.get(), "SELECT LENGTH(REPEAT('abc', 100000))"), "300000");
    // Compares the whole value and not just its length, so a lost or misplaced byte shows up with
    // and without compression.
    EXPECT_EQ(value_of(h.get(), "SELECT REPEAT('z', 70000)"), std::string(70000, 'z'));
  }
  quarn_test::TestServer plain({"--clear-capabilities", "32"});
  Handle h = new_handle();
  // Compression is a request, not a demand: when the server does not offer it, the connect still
  // succeeds and the handle falls back to plain packets.
  quarn_options(h.get(), QUARN_OPT_COMPRESS, nullptr);
  ASSERT_TRUE(connect(h.get(), plain)) << quarn_error(h.get());
  EXPECT_EQ(h->net.compress, 0) << "a server without compression never gets compressed packets";
  EXPECT_EQ(value_of(h.get(), "SELECT 7"), "7");
}

TEST(Connect, DatabaseInAuthenticationOrByInitDb) {
  for (bool with_db_capability : {true, false}) {
    std::vector<std::string> args = {"--database", "shop"};
    // Without this capability the database cannot travel in the authentication, so the client has
    // to select it by a separate command. The checks below are the same for both ways, including
    // error 1049 for an unknown database.
    if (!with_db_capability) args.insert(args.end(), {"--clear-capabilities", "8"});
    quarn_test::TestServer server(args);
    ASSERT_TRUE(server.ok()) << server.error();
    Handle h = new_handle();
    ASSERT_TRUE(connect(h.get(), server, "root", "", "shop")) << quarn_error(h.get());
    EXPECT_STREQ(h->db, "shop");
    EXPECT_EQ(value_of(h.get(), "SELECT DATABASE()"), "shop");
    Handle missing = new_handle();
    EXPECT_FALSE(connect(missing.get(), server, "root", "", "nowhere"));
    EXPECT_EQ(quarn_errno(missing.get()), 1049u) << quarn_error(missing.get());
  }
}

TEST(Connect, InitialCommandsRunAndTheirResultsAreDiscarded) {
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Handle h = new_handle();
  quarn_options(h.get(), QUARN_OPT_INIT_COMMAND, "SET @greeting = 'hello'");
  // Three statements in one command leave three results. All of them must be read during the
  // connect, or the first query of the test would meet a leftover reply. This is also why the
  // connect asks for CAP_MULTI_STATEMENTS.
  quarn_options(h.get(), QUARN_OPT_INIT_COMMAND, "SELECT 1; SELECT 2, 3; SELECT 'x'");
  quarn_options(h.get(), QUARN_OPT_INIT_COMMAND, "CREATE TABLE t_init (a INT)");
  ASSERT_TRUE(connect(h.get(), server, "root", "", "test", CAP_MULTI_STATEMENTS))
      << quarn_error(h.get());
  EXPECT_EQ(value_of(h.get(), "SELECT @greeting"), "hello");
  EXPECT_EQ(value_of(h.get(), "SELECT COUNT(*) FROM t_init"), "0");

  // An initial command that fails makes the whole connect fail, and the handle keeps the server's
  // error number for that command.
  Handle failing = new_handle();
  quarn_options(failing.get(), QUARN_OPT_INIT_COMMAND, "SELECT * FROM no_such_table");
  EXPECT_FALSE(connect(failing.get(), server));
  EXPECT_EQ(quarn_errno(failing.get()), 1146u);
}

TEST(Connect, OldProtocolServer) {
  quarn_test::TestServer server({"--clear-capabilities", "512", "--version-text", "4.0.30"});
  ASSERT_TRUE(server.ok()) << server.error();
  Handle h = new_handle();
  ASSERT_TRUE(connect(h.get(), server)) << quarn_error(h.get());
  // The client flags must drop the 4.1 protocol as well, since they decide how later replies are
  // parsed.
  EXPECT_EQ(h->client_flag & CAP_PROTOCOL_41, 0u);
  ASSERT_EQ(quarn_query(h.get(), "SELECT 5 AS five, 'e' AS letter"), 0) << quarn_error(h.get());
  QUARN_RES *r = quarn_store_result(h.get());
  ASSERT_NE(r, nullptr);
  QUARN_FIELD *f = quarn_fetch_fields(r);
  EXPECT_STREQ(f[0].name, "five");
  EXPECT_EQ(f[0].org_name, nullptr) << "the older layout has no underlying name";
  EXPECT_STREQ(f[0].db, "");
  QUARN_ROW row = quarn_fetch_row(r);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row[0], "5");
  quarn_free_result(r);
  EXPECT_NE(quarn_query(h.get(), "SELECT * FROM missing"), 0);
  EXPECT_EQ(quarn_errno(h.get()), 1146u);
  EXPECT_STREQ(quarn_sqlstate(h.get()), "HY000") << "no SQLSTATE without the 4.1 protocol";
  // Below 40100 the character set is kept without asking the server.
  const CHARSET_INFO *before = h->charset;
  // Version 4.0.30 counts as 40030, which is below 40100. The call reports success although the
  // character set pointer stays the same.
  EXPECT_EQ(quarn_set_character_set(h.get(), "utf8"), 0);
  EXPECT_EQ(h->charset, before);
}

TEST(Connect, CharacterSets) {
  quarn_test::TestServer server;
  ASSERT_TRUE(server.ok()) << server.error();
  Handle h = new_handle();
  ASSERT_TRUE(connect(h.get(), server)) << quarn_error(h.get());
  EXPECT_STREQ(h->charset->collation_name, "latin1_swedish_ci");
  EXPECT_EQ(quarn_set_character_set(h.get(), "utf8"), 0) << quarn_error(h.get());
  EXPECT_STREQ(h->charset->charset_name, "utf8");
  // Kept to compare pointers: a refused name must leave the handle on the very same character set.
  const CHARSET_INFO *utf8 = h->charset;
  // The return value is the error number itself, not just a nonzero flag.
  EXPECT_EQ(quarn_set_character_set(h.get(), "no_such_set"), int(CERR_CANT_READ_CHARSET));
  EXPECT_EQ(h->charset, utf8);
  std::string long_name(40, 'a');
  EXPECT_EQ(quarn_set_character_set(h.get(), long_name.c_str()), int(CERR_CANT_READ_CHARSET));

  Handle named = new_handle();
  // The bad name is reported by the connect, which fails with the same error number as the direct
  // call above.
  quarn_options(named.get(), QUARN_OPT_SET_CHARSET_NAME, "no_such_set");
  EXPECT_FALSE(connect(named.get(), server));
  EXPECT_EQ(quarn_errno(named.get()), uint32_t(CERR_CANT_READ_CHARSET));
}

TEST(Connect, ChangeUserAndSelectDb) {
  quarn_test::TestServer server(
      {"--user", "alice:secret", "--user", "carol:pw", "--database", "shop"});
  ASSERT_TRUE(server.ok()) << server.error();
  Handle h = new_handle();
  ASSERT_TRUE(connect(h.get(), server, "alice", "secret")) << quarn_error(h.get());
  EXPECT_EQ(quarn_change_user(h.get(), "carol", "pw", "shop"), 0) << quarn_error(h.get());
  EXPECT_STREQ(h->user, "carol");
  EXPECT_STREQ(h->db, "shop");
  EXPECT_EQ(value_of(h.get(), "SELECT DATABASE()"), "shop");
  // Both the password and the database differ from the current state, so the checks below show
  // that user and database are replaced only after the server has accepted the change. The
  // connection itself stays usable.
  EXPECT_NE(quarn_change_user(h.get(), "carol", "wrong", "test"), 0);
  EXPECT_EQ(quarn_errno(h.get()), 1045u);
  EXPECT_STREQ(h->user, "carol") << "a failed change keeps the old user";
  EXPECT_STREQ(h->db, "shop");
  EXPECT_EQ(value_of(h.get(), "SELECT 'still here'"), "still here");

  EXPECT_EQ(quarn_select_db(h.get(), "test"), 0) << quarn_error(h.get());
  EXPECT_STREQ(h->db, "test");
  // The stored database name follows only a successful change, so it is still test after this
  // error.
  EXPECT_NE(quarn_select_db(h.get(), "nowhere"), 0);
  EXPECT_EQ(quarn_errno(h.get()), 1049u);
  EXPECT_STREQ(h->db, "test");
}

TEST(Connect, SettingsFromAnOptionFile) {
  quarn_test::TestServer server({"--user", "alice:secret", "--database", "shop"});
  ASSERT_TRUE(server.ok()) << server.error();
  std::string file = quarn_test::binary_dir() + "/session_connect_options.cnf";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the connect reads the file. The database stands only in the session_test group, which proves
  // that this group is read besides client.
  std::ofstream(file) << "[client]\nuser=alice\npassword=secret\nhost=127.0.0.1\nport="
                      << server.port() << "\n[session_test]\ndatabase=shop\n";
  Handle h = new_handle();
  quarn_options(h.get(), QUARN_OPT_READ_DEFAULT_FILE, file.c_str());
  quarn_options(h.get(), QUARN_OPT_READ_DEFAULT_GROUP, "session_test");
  // All arguments are null or 0, so host, user, password, port and database have to come from the
  // file.
  ASSERT_NE(quarn_real_connect(h.get(), nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0), nullptr)
      << quarn_error(h.get());
  EXPECT_STREQ(h->user, "alice");
  EXPECT_EQ(value_of(h.get(), "SELECT DATABASE()"), "shop");
  EXPECT_EQ(h->options.option_file, nullptr) << "option files are read once";
  std::remove(file.c_str());
}

TEST(Connect, NothingListening) {
  unsigned port = quarn_test::unused_port();
  ASSERT_NE(port, 0u);
  Handle h = new_handle();
  EXPECT_EQ(quarn_real_connect(h.get(), "127.0.0.1", "root", "", nullptr, port, nullptr, 0),
            nullptr);
  EXPECT_EQ(quarn_errno(h.get()), uint32_t(CERR_HOST_CONNECT_ERROR)) << quarn_error(h.get());
  uint32_t memory = QUARN_PROTOCOL_MEMORY;
  Handle shm = new_handle();
  // Asks for shared memory alone. The error must lie in the shared memory range, as a fall back to
  // TCP on this unused port would end in a connect error instead. A range is accepted because the
  // step that fails may differ.
  quarn_options(shm.get(), QUARN_OPT_PROTOCOL, &memory);
  EXPECT_EQ(quarn_real_connect(shm.get(), "localhost", "root", "", nullptr, port, nullptr, 0),
            nullptr);
  EXPECT_GE(quarn_errno(shm.get()), uint32_t(CERR_SHM_REQUEST_EVENT_ERROR)) << "no fall-through";
  EXPECT_LE(quarn_errno(shm.get()), uint32_t(CERR_SHM_SEND_REQUEST_ERROR))
      << quarn_error(shm.get());
}

}  // namespace
