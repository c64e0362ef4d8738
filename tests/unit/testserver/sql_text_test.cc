// How the test server reads SQL text before SQLite sees it.
#ifndef _WIN32
#include <gtest/gtest.h>

#include "testserver/sql_text.cc"

namespace {

// Checks the text passes SQL goes through on its way to SQLite: splitting into statements,
// rewriting into SQLite's dialect, turning rewritten variable calls back into names, and LIKE
// matching. The tests compare exact output, so the odd spacing in the expected strings matters.
// Quoting rules come from a dialect set by set_sql_dialect, which stays in force between calls, so
// a test that changes it has to put the default back.
TEST(TestdSqlText, SplitsAtSemicolonsOutsideQuotesAndComments) {
  // Of the eight semicolons, four sit in quotes or comments. The other four end a piece, and the
  // blank piece before the last one is dropped, which leaves three.
  auto parts = testd::split_statements("select ';' ; select \"a;b\"; -- c;\n select 3 /* ; */;  ;");
  ASSERT_EQ(3u, parts.size());
  EXPECT_EQ("select ';' ", parts[0]);
  EXPECT_EQ(" select \"a;b\"", parts[1]);
  EXPECT_EQ(" -- c;\n select 3 /* ; */", parts[2]);
  EXPECT_TRUE(testd::split_statements(" ; -- nothing").empty());
}

TEST(TestdSqlText, RewritesTheDialectSqliteLacks) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Integers above the signed 64-bit range are written as the signed number with the same bits:
  // 18446744073709551615 becomes -1.
  const Case cases[] = {
      {"select @@version, @@session.autocommit, @v",
       "select quarn_sysvar('version'), quarn_sysvar('session.autocommit'), quarn_uservar('v')"},
      {"select 'it\\'s', 'a\\\\b'", "select 'it''s', 'a\\b'"},
      {"select `col` from `t`", "select \"col\" from \"t\""},
      {"CREATE TABLE t (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, e ENUM('a','b') NOT "
       "NULL, "
       "s VARCHAR(10) CHARACTER SET utf8 COLLATE utf8_bin, KEY k (s)) ENGINE=InnoDB DEFAULT "
       "CHARSET=latin1",
       "CREATE TABLE t (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT , e 'ENUM(''a'',''b'')' NOT "
       "NULL , s VARCHAR(10) )"},
      {"insert into t values (18446744073709551615, 9223372036854775807, -9223372036854775808, "
       "9223372036854775808)",
       "insert into t values (-1, 9223372036854775807, -9223372036854775808, "
       "-9223372036854775808)"},
      {"create table u (a int, unique key ua (a))", "create table u (a int , UNIQUE ( a ) )"},
  };
  for (auto& c : cases) EXPECT_EQ(c.out, testd::rewrite_for_sqlite(c.in)) << c.in;
  EXPECT_EQ("@@session.autocommit",
            testd::restore_variable_names("quarn_sysvar('session.autocommit')"));
  EXPECT_EQ("@v + 1", testd::restore_variable_names("quarn_uservar('v') + 1"));
}

TEST(TestdSqlText, StringsFollowTheConnectionsEscapingAndCharacterSet) {
  struct Case {
    testd::SqlDialect dialect;
    const char* in;
    const char* out;
  };
  // With the first dialect field true a backslash escapes the next character; with false it is
  // plain text, so the quote after it closes the string.
  const Case cases[] = {
      {{true, testd::SqlDialect::none}, "select 'a\\'b'", "select 'a''b'"},
      {{false, testd::SqlDialect::none}, "select 'a\\', 'b'", "select 'a\\', 'b'"},
      // 0x95 0x5C is one Shift-JIS character: its second byte is no escape.
      {{true, testd::SqlDialect::sjis}, "select '\x95\\', 'b'", "select '\x95\\', 'b'"},
      {{true, testd::SqlDialect::none}, "select \"dq\"", "select 'dq'"},
  };
  for (auto& c : cases) {
    testd::set_sql_dialect(c.dialect);
    EXPECT_EQ(c.out, testd::rewrite_for_sqlite(c.in)) << c.in;
    EXPECT_EQ(1u, testd::split_statements(std::string(c.in) + "; ").size()) << c.in;
  }
  // Later tests in this process would otherwise inherit the last case's dialect.
  testd::set_sql_dialect({});
}

TEST(TestdSqlText, LikePatternsWithWildcardsAndEscapes) {
  struct Case {
    const char* text;
    const char* pattern;
    bool match;
  };
  // An escaped underscore matches only itself, so a\_b rejects "axb". Letters match without regard
  // to case.
  const Case cases[] = {
      {"test", "te%", true},  {"test", "T_ST", true},  {"test", "tes", false},
      {"a_b", "a\\_b", true}, {"axb", "a\\_b", false}, {"", "%", true},
      {"abc", "%c", true},    {"abc", "%b", false},    {"it's", "it's", true},
  };
  for (auto& c : cases)
    EXPECT_EQ(c.match, testd::like_match(c.text, c.pattern)) << c.text << " " << c.pattern;
}

}  // namespace
#endif
