// The quarn command-line client run as a program against quarn-testd, its output going to a file:
// tab-separated, table and vertical output byte for byte, statements and client commands from a
// script or -e, errors with their lines and the exit code, options from files. What needs a
// terminal (line editing, history, Ctrl-C) is tested through a pseudo-terminal in
// tests/cli_terminal.py.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_paths.h"
#include "tests/support/testd.h"
#include "tests/unit/config/temp_dir.h"

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The Windows client writes "\r\n" on its text-mode output, which is right there; compare with
// plain "\n" line ends. A "\r" elsewhere stays, so stray bytes still show.
std::string plain_line_ends(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

class Cli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new quarn_test::TestServer({"--init-sql",
                                          quarn_test::source_dir() + "/testserver/sample.sql",
                                          "--user", "alice:secret"});
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->ok()) << server_->error();
    dir_ = make_temp_dir("quarn-cli");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs quarn with these arguments (a shell command line) and the given standard input.
  Outcome quarn(const std::string &args, const std::string &input = "") {
    std::string in = dir_ + "/in", out = dir_ + "/out", err = dir_ + "/err";
    std::ofstream(in, std::ios::binary) << input;
    std::string command =
        quarn_test::binary_dir() + "/bin/quarn " + args + " <" + in + " >" + out + " 2>" + err;
    int raw = system(command.c_str());
#ifdef _WIN32
    int status = raw;
#else
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    return Outcome{status, plain_line_ends(slurp(out)), plain_line_ends(slurp(err))};
  }
  std::string write_file(const std::string &name, const std::string &text) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string connection() const {
    return "--no-defaults --host=127.0.0.1 --port=" + std::to_string(server_->port()) +
           " --user=root --database=test";
  }

  static quarn_test::TestServer *server_;
  std::string dir_;
};

quarn_test::TestServer *Cli::server_ = nullptr;

}  // namespace

TEST_F(Cli, QueryAsAlignedTable) {
  Outcome r =
      quarn(connection() +
            " --table -e \"SELECT id, name, population FROM city WHERE id <= 2 ORDER BY id\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "+----+---------+------------+\n"
            "| id | name    | population |\n"
            "+----+---------+------------+\n"
            "|  1 | Lisbon  |     545000 |\n"
            "|  2 | Tallinn |     454000 |\n"
            "+----+---------+------------+\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Cli, BatchModeFromStandardInput) {
  Outcome r = quarn(connection() + " --batch",
                    "SELECT name, note FROM city JOIN measurement ON city.id = city_id\n"
                    "  WHERE city.id IN (2, 3) ORDER BY city.id;\n"
                    "SELECT 'a;b\tc' AS x; SELECT 1");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "name\tnote\nTallinn\tsnow\nKyoto\tNULL\nx\na;b\\tc\n1\n1\n");

  r = quarn(connection() + " -B -N -e \"SELECT country FROM city WHERE id = 5\"");
  EXPECT_EQ(r.out, "AUS\n");
}

// Output into a file is tab-separated without --batch too; values are escaped so that a row stays
// one line, and every other byte (an escape character included) is written as it is.
TEST_F(Cli, TabSeparatedOutputIsByteExact) {
  const std::string script =
      "SELECT CONCAT('a', CHAR(9), 'b') AS tab, CONCAT('l1', CHAR(10), 'l2') AS nl, "
      "'back\\\\slash' AS bs,\n"
      "  NULL AS n, CONCAT(CHAR(27), '[31m', CHAR(7)) AS esc, CONCAT('x', CHAR(0), 'y') AS nul;\n";
  struct Case {
    const char *options;
    std::string out;
  } cases[] = {
      {"", "tab\tnl\tbs\tn\tesc\tnul\na\\tb\tl1\\nl2\tback\\\\slash\tNULL\t\x1b[31m\x07\tx\\0y\n"},
      {" --batch -N", std::string("a\\tb\tl1\\nl2\tback\\\\slash\tNULL\t\x1b[31m\x07\tx\\0y\n")},
      {" --raw -N", std::string("a\tb\tl1\nl2\tback\\slash\tNULL\t\x1b[31m\x07\tx") +
                        std::string(1, '\0') + "y\n"},
  };
  for (const Case &c : cases) {
    Outcome r = quarn(connection() + c.options, script);
    EXPECT_EQ(r.status, 0) << c.options << r.err;
    EXPECT_EQ(r.out, c.out) << c.options;
  }

  // A backslash far into a long value is found; in sjis a 0x5C that is the second byte of a
  // character is part of it and stays as it is, while one of its own is escaped.
  Outcome r = quarn(connection() + " -N", "SELECT 'abcdefghijklmnopq\\\\rstuvwxyz';\n");
  EXPECT_EQ(r.out, "abcdefghijklmnopq\\\\rstuvwxyz\n");
  r = quarn(connection() + " --default-character-set=sjis -N", "SELECT X'955C5C41';\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\x95\x5c\\\\A\n");
}

// A table cell stays on one line: line breaks, tabs and control characters are shown escaped, and
// columns are as wide as their values look (a wide East Asian character takes two cells, a
// combining accent none), in the connection's character set.
TEST_F(Cli, TableCellsAreEscapedAndAlignedByDisplayWidth) {
  Outcome r =
      quarn(connection() + " --default-character-set=utf8 --table",
            "SELECT 'Z\xc3\xbcrich' AS city UNION ALL SELECT '\xe6\x9d\xb1\xe4\xba\xac' UNION ALL\n"
            "  SELECT 'Cafe\xcc\x81' UNION ALL SELECT CONCAT('two', CHAR(10), 'lines') UNION ALL\n"
            "  SELECT CONCAT(CHAR(27), '[2J', CHAR(9), 'x');\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "+------------+\n"
            "| city       |\n"
            "+------------+\n"
            "| Z\xc3\xbcrich     |\n"
            "| \xe6\x9d\xb1\xe4\xba\xac       |\n"
            "| Cafe\xcc\x81       |\n"
            "| two\\nlines |\n"
            "| \\x1b[2J\\tx |\n"
            "+------------+\n");

  // In latin1 the two bytes of the u with diaeresis are two characters.
  r = quarn(connection() + " --table -N -e \"SELECT 'Z\xc3\xbc' UNION ALL SELECT 'abcd'\"");
  EXPECT_EQ(r.out, "+------+\n| Z\xc3\xbc  |\n| abcd |\n+------+\n");
}

TEST_F(Cli, VerticalOutputFromTheOptionAndFromBackslashG) {
  const std::string expected =
      "************************** 1. row **************************\n"
      "   name: Lisbon\n"
      "country: PRT\n"
      "************************** 2. row **************************\n"
      "   name: Tallinn\n"
      "country: EST\n";
  Outcome r =
      quarn(connection() + " -E -e \"SELECT name, country FROM city WHERE id <= 2 ORDER BY id\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  r = quarn(connection(),
            "SELECT name, country FROM city\n WHERE id <= 2 ORDER BY id\\G SELECT 1 AS one;\n");
  EXPECT_EQ(r.out, expected + "one\n1\n");
}

// Statement ends: the delimiter counts outside quotes, backquotes and comments only; `delimiter`
// changes it, so that a body holding ";" goes to the server whole.
TEST_F(Cli, StatementsEndAtTheDelimiterOutsideQuotesAndComments) {
  struct Case {
    const char *name;
    std::string script, out;
  } cases[] = {
      {"quotes", "SELECT 'a;b' AS `x;y`, \"c;d\" AS z;\n", "x;y\tz\na;b\tc;d\n"},
      {"escaped quote", "SELECT 'it\\'s;' AS q;\n", "q\nit's;\n"},
      {"comments",
       "SELECT 1 AS a -- not; the end\n, 2 AS b /* nor; this */;\n# nor; this\nSELECT 3 AS c;\n",
       "a\tb\n1\t2\nc\n3\n"},
      {"quote over two lines", "SELECT 'one;\ntwo' AS v;\n", "v\none;\\ntwo\n"},
      {"only comments send nothing", "-- a comment;\n/* another */\n;\nSELECT 3 AS c;\n", "c\n3\n"},
      {"delimiter",
       "delimiter //\nSELECT 'x;' AS a; SELECT 2 AS b//\ndelimiter ;\nSELECT 3 AS c;\n",
       "a\nx;\nb\n2\nc\n3\n"},
      {"backslash g ends a statement", "SELECT 4 AS d\\g SELECT 5 AS e;\n", "d\n4\ne\n5\n"},
      {"backslash c drops what was typed", "SELECT nonsense\n\\c\nSELECT 6 AS f;\n", "f\n6\n"},
      {"last statement without an end", "SELECT 7 AS g", "g\n7\n"},
      {"quit stops reading", "SELECT 8 AS h;\nquit\nSELECT 9;\n", "h\n8\n"},
      {"backslash q", "SELECT 8 AS h; \\q SELECT 9;\n", "h\n8\n"},
  };
  for (const Case &c : cases) {
    Outcome r = quarn(connection(), c.script);
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.name;
  }
}

// A trigger body keeps its inner ";" when the script changes the delimiter around it.
TEST_F(Cli, DelimiterLetsABodyHoldSemicolons) {
  Outcome r = quarn(connection(),
                    "CREATE TABLE trig_src (a INT);\nCREATE TABLE trig_log (a INT);\n"
                    "delimiter //\n"
                    "CREATE TRIGGER trig_copy AFTER INSERT ON trig_src BEGIN\n"
                    "  INSERT INTO trig_log VALUES (new.a);\n"
                    "  INSERT INTO trig_log VALUES (new.a * 10);\n"
                    "END//\n"
                    "delimiter ;\n"
                    "INSERT INTO trig_src VALUES (4);\n"
                    "SELECT a FROM trig_log ORDER BY a;\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a\n4\n40\n");
}

TEST_F(Cli, UseAndSourceAreClientCommands) {
  std::string inner =
      write_file("inner.sql", "SELECT DATABASE() AS db;\nuse test\nSELECT 'inner' AS w;\n");
  Outcome r = quarn(
      "--no-defaults --host=127.0.0.1 --port=" + std::to_string(server_->port()) + " --user=root",
      "CREATE DATABASE IF NOT EXISTS other_db;\nuse other_db;\nSELECT DATABASE() AS db;\nsource " +
          inner + "\n\\. " + inner + "\nSELECT DATABASE() AS db;\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "db\nother_db\ndb\nother_db\nw\ninner\ndb\ntest\nw\ninner\ndb\ntest\n");

  r = quarn(connection(), "use no_such_db\nSELECT 1;\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERROR 1049 (42000) at line 1: Unknown database 'no_such_db'\n");
}

// A script stops at its first error, which names its line (where the statement starts); with
// --force it goes on. Either way the exit code is 1.
TEST_F(Cli, ErrorsNameTheirLineAndStopAScriptUnlessForced) {
  const std::string script =
      "SELECT 1 AS a;\n\nSELECT *\n  FROM no_such_table;\nSELECT 2 AS b;\nSELEC 3;\n";
  Outcome r = quarn(connection(), script);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a\n1\n");
  EXPECT_EQ(r.err, "ERROR 1146 (42S02) at line 3: Table 'test.no_such_table' doesn't exist\n");

  r = quarn(connection() + " --force", script);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a\n1\nb\n2\n");
  EXPECT_EQ(r.err.find("ERROR 1146 (42S02) at line 3: "), 0u) << r.err;
  EXPECT_NE(r.err.find("\nERROR 1064 (42000) at line 6: "), std::string::npos) << r.err;

  r = quarn(connection() + " -e \"SELECT 1 AS a; SELECT * FROM nope\"");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ERROR 1146 (42S02) at line 1: Table 'test.nope' doesn't exist\n");

  std::string bad = write_file("bad.sql", "SELECT 1 AS a;\nSELECT * FROM nope;\n");
  r = quarn(connection(), "source " + bad + "\nSELECT 2 AS b;\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "a\n1\n");
  EXPECT_EQ(r.err, "ERROR 1146 (42S02) at line 2 in file '" + bad +
                       "': Table 'test.nope' doesn't exist\n");

  r = quarn(connection(), "SELECT 1 AS a;\n");
  EXPECT_EQ(r.status, 0);
}

TEST_F(Cli, ErrorStopsWithItsNumberAndState) {
  Outcome r = quarn(connection() + " -B", "SELECT 1;\nSELECT * FROM no_such_table;\nSELECT 2;\n");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "1\n1\n");  // the statement after the error does not run
  EXPECT_EQ(r.err.rfind("ERROR 1146 (42S02) at line 2: ", 0), 0u) << r.err;

  r = quarn("--no-defaults --host=127.0.0.1 --port=" + std::to_string(server_->port()) +
            " --user=alice --password=wrong -e \"SELECT 1\"");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err.rfind("ERROR 1045 (28000): ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("wrong"), std::string::npos);  // the password is never shown

  r = quarn("--no-defaults --no-such-option");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("unknown option '--no-such-option'"), std::string::npos) << r.err;
}

// `warnings` (or --show-warnings) shows the warnings of each statement after it; `nowarning`
// stops that.
TEST_F(Cli, WarningsAreShownWhenAsked) {
  std::string data = write_file("rows.txt", "1\tone\n2\n");
  std::string load = "LOAD DATA LOCAL INFILE '" + data + "' INTO TABLE warned;\n";
  Outcome r =
      quarn(connection() + " --local-infile",
            "CREATE TABLE warned (a INT, b TEXT);\nwarnings\n" + load + "nowarning\n" + load);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Warning (Code 1261): Row 2 doesn't contain data for all columns\n");
  r = quarn(connection() + " --local-infile --show-warnings", load);
  EXPECT_EQ(r.out, "Warning (Code 1261): Row 2 doesn't contain data for all columns\n");
}

// Streaming (--quick, and tab-separated output always) prints the same rows; a table streamed
// takes its widths from the column definitions.
TEST_F(Cli, QuickStreamsTheSameRows) {
  Outcome stored = quarn(connection() + " -N -e \"SELECT id, name FROM city ORDER BY id\"");
  Outcome quick = quarn(connection() + " -N --quick -e \"SELECT id, name FROM city ORDER BY id\"");
  EXPECT_EQ(quick.status, 0) << quick.err;
  EXPECT_EQ(quick.out, stored.out);
  EXPECT_EQ(quick.out, "1\tLisbon\n2\tTallinn\n3\tKyoto\n4\tQuito\n5\tPerth\n");

  Outcome table =
      quarn(connection() + " --quick --table -e \"SELECT country FROM city WHERE id = 1\"");
  EXPECT_EQ(table.out, "+---------+\n| country |\n+---------+\n| PRT     |\n+---------+\n");
}

TEST_F(Cli, OptionsFromADefaultsFile) {
  std::string file = dir_ + "/my.cnf";
  std::ofstream(file)
      << "[client]\nhost=127.0.0.1\nport=" << server_->port()
      << "\nuser=alice\npassword=secret\n[quarn]\ndatabase=test\nbatch\nskip-column-names\n"
      << "[other]\nport=1\n";
  Outcome r = quarn("--defaults-file=" + file + " -e \"SELECT name FROM city WHERE id = 3\"");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Kyoto\n");

  // The command line comes after the file, so it wins.
  r = quarn("--defaults-file=" + file + " --table -e \"SELECT 7 AS n\"");
  EXPECT_EQ(r.out, "+---+\n| 7 |\n+---+\n");

  r = quarn("--defaults-file=" + file + " --print-defaults");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(
      r.out.find("would have been started with the following arguments:\n--host=127.0.0.1 --port="),
      std::string::npos)
      << r.out;
}

TEST_F(Cli, SslModeRequiredRefusesAServerWithoutTls) {
  Outcome r = quarn(connection() + " --ssl-mode=REQUIRED -e \"SELECT 1\"");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err.rfind("ERROR 2026 (HY000): ", 0), 0u) << r.err;
  r = quarn(connection() + " --ssl-mode=disabled -B -N -e \"SELECT 1\"");
  EXPECT_EQ(r.status, 0) << r.err;
  r = quarn(connection() + " --ssl-mode=STRICT -e \"SELECT 1\"");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("unknown TLS mode 'STRICT'"), std::string::npos) << r.err;
}

// A malformed option file is an error: --print-defaults says so by its exit code, and the client
// frees the partial argument vector (under the address sanitizer a leak changes the exit code).
TEST_F(Cli, MalformedOptionFileIsAnError) {
  std::string file = write_file("broken.cnf", "[client]\nport=3307\n[quarn\nuser=x\n");
  Outcome r = quarn("--defaults-file=" + file + " --print-defaults");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Wrong group definition in config file"), std::string::npos) << r.err;

  r = quarn("--defaults-file=" + file + " -e \"SELECT 1\"");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Fatal error in defaults handling"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
}

TEST_F(Cli, HelpNamesTheOptionFilesAndTheEnvironment) {
  Outcome r = quarn("--no-defaults --help");
  EXPECT_EQ(r.status, 0);
  for (const char *text :
       {"xo.ini", "xo.cnf", "--defaults-extra-file", "QUARN_HOME", "QUARN_GROUP_SUFFIX",
        "QUARN_PWD", "QUARN_HISTFILE", "PAGER", "--vertical", "--quick", "--force"})
    EXPECT_NE(r.out.find(text), std::string::npos) << text;
}
