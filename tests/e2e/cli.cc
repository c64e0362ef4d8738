// The quarn command-line client run as a program against quarn-testd: table and batch output,
// statements from standard input, the exit code and message of an error, options from files.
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
    server_ = new quarn_test::TestServer({"--init-sql", quarn_test::source_dir() + "/testserver/sample.sql",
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
    std::string command = quarn_test::binary_dir() + "/bin/quarn " + args + " <" + in + " >" + out + " 2>" + err;
    int raw = system(command.c_str());
#ifdef _WIN32
    int status = raw;
#else
    int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    return Outcome{status, plain_line_ends(slurp(out)), plain_line_ends(slurp(err))};
  }
  std::string connection() const {
    return "--no-defaults --host=127.0.0.1 --port=" + std::to_string(server_->port()) + " --user=root --database=test";
  }

  static quarn_test::TestServer *server_;
  std::string dir_;
};

quarn_test::TestServer *Cli::server_ = nullptr;

}  // namespace

TEST_F(Cli, QueryAsAlignedTable) {
  Outcome r = quarn(connection() + " -e \"SELECT id, name, population FROM city WHERE id <= 2 ORDER BY id\"");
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

TEST_F(Cli, ErrorStopsWithItsNumberAndState) {
  Outcome r = quarn(connection() + " -B", "SELECT 1;\nSELECT * FROM no_such_table;\nSELECT 2;\n");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.out, "1\n1\n");  // the statement after the error does not run
  EXPECT_EQ(r.err.rfind("ERROR 1146 (42S02): ", 0), 0u) << r.err;

  r = quarn("--no-defaults --host=127.0.0.1 --port=" + std::to_string(server_->port()) +
            " --user=alice --password=wrong -e \"SELECT 1\"");
  EXPECT_NE(r.status, 0);
  EXPECT_EQ(r.err.rfind("ERROR 1045 (28000): ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find("wrong"), std::string::npos);  // the password is never shown

  r = quarn("--no-defaults --no-such-option");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("unknown option '--no-such-option'"), std::string::npos) << r.err;
}

TEST_F(Cli, OptionsFromADefaultsFile) {
  std::string file = dir_ + "/my.cnf";
  std::ofstream(file) << "[client]\nhost=127.0.0.1\nport=" << server_->port()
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
  EXPECT_NE(r.out.find("would have been started with the following arguments:\n--host=127.0.0.1 --port="),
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
