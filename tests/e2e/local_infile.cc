// Local file upload against quarn-testd: LOAD DATA LOCAL INFILE with the default operations and
// with the application's own, files of awkward sizes, a missing file, and uploads switched off.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarn.h"
#include "runtime/path.h"
#include "tests/support/testd.h"
#include "tests/unit/config/temp_dir.h"

namespace {

// Uploads run against one server shared by the whole suite, while each test has its own temporary
// directory and client handle. A test connects with uploads switched on or off, sets its own file
// operations if it wants them, and then sends LOAD DATA. The data comes from the library's default
// operations, from the same operations wrapped by Recorder, or from rows generated in memory.
// Counting the rows over the same connection afterwards checks both what arrived and that client
// and server are still in step.
quarn_test::TestServer *server = nullptr;

class LocalUpload : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server = new quarn_test::TestServer({"--local-infile"}); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server->ok()) << server->error();
    dir_ = make_temp_dir("quarn-upload");
    q_ = quarn_init(nullptr);
    ASSERT_NE(q_, nullptr);
  }
  void TearDown() override {
    quarn_close(q_);
    std::filesystem::remove_all(dir_);
  }
  // Connects with uploads on or off and makes a fresh table t (a, b).
  void connect(bool uploads) {
    uint32_t on = uploads ? 1 : 0;
    quarn_options(q_, QUARN_OPT_LOCAL_INFILE, &on);
    ASSERT_NE(
        quarn_real_connect(q_, server->host(), "root", "", "test", server->port(), nullptr, 0),
        nullptr)
        << quarn_error(q_);
    // The server outlives each test, so a table t left by an earlier one must go first.
    ASSERT_EQ(quarn_query(q_, "DROP TABLE IF EXISTS t"), 0) << quarn_error(q_);
    ASSERT_EQ(quarn_query(q_, "CREATE TABLE t (a VARCHAR(2000), b VARCHAR(2000))"), 0)
        << quarn_error(q_);
  }
  int load(const std::string &name) {
    std::string sql = "LOAD DATA LOCAL INFILE '" + name + "' INTO TABLE t";
    return quarn_query(q_, sql.c_str());
  }
  // Any failure gives -1, which no expected count equals, so a broken connection cannot pass for
  // an empty table.
  long long rows() {
    if (quarn_query(q_, "SELECT COUNT(*) FROM t")) return -1;
    QUARN_RES *res = quarn_store_result(q_);
    if (!res) return -1;
    QUARN_ROW row = quarn_fetch_row(res);
    long long n = row && row[0] ? atoll(row[0]) : -1;
    quarn_free_result(res);
    return n;
  }
  // Each line is exactly line_length bytes: 'k', a tab, the 'v's and a newline. With 10, that is 1
  // + 1 + 7 + 1. The length must be at least 3. Binary mode keeps the newline one byte on Windows
  // too, so the file size is count * line_length, and the stream is closed by the time the caller
  // has the path.
  std::string write_lines(const std::string &name, size_t count, size_t line_length) {
    std::string path = dir_ + "/" + name;
    std::ofstream out(path, std::ios::binary);
    std::string line(line_length - 1, 'v');
    line[0] = 'k';
    line[1] = '\t';
    line += '\n';
    for (size_t i = 0; i < count; i++) out << line;
    return path;
  }

  std::string dir_;
  QUARN *q_ = nullptr;
};

// Wraps the default operations, recording the size of every read.
struct Recorder {
  int (*init)(void **, const char *, void *);
  int (*read)(void *, char *, unsigned int);
  void (*end)(void *);
  int (*error)(void *, char *, unsigned int);
  std::vector<int> reads;
};
// Global because the state pointer passed to the callbacks belongs to the wrapped operations,
// which leaves no room there for a Recorder.
Recorder recorder;
int rec_init(void **c, const char *name, void *) { return recorder.init(c, name, nullptr); }
int rec_read(void *c, char *b, unsigned int n) {
  int r = recorder.read(c, b, n);
  // The final 0 at the end of the file is recorded as well, as a negative result would be.
  recorder.reads.push_back(r);
  return r;
}
void rec_end(void *c) { recorder.end(c); }
int rec_error(void *c, char *m, unsigned int n) { return recorder.error(c, m, n); }

// Generates rows "row<i>\t<i>\n" without any file.
struct Rows {
  int total;
  int done;
  // Bytes generated but not yet handed out.
  std::string pending;
};
int gen_init(void **c, const char *, void *user) {
  *c = user;
  return 0;
}
int gen_read(void *c, char *buffer, unsigned int size) {
  auto *r = static_cast<Rows *>(c);
  // Generates rows until the buffer can be filled or none are left; what does not fit waits in
  // pending, so a row may be split between calls. With a size of 10, two 7-byte rows are made, 10
  // bytes go out and 4 stay. Once all rows are made and pending is empty, the result is 0, the end
  // of the data.
  while (r->pending.size() < size && r->done < r->total) {
    r->pending += "row" + std::to_string(r->done) + "\t" + std::to_string(r->done) + "\n";
    r->done++;
  }
  size_t n = std::min<size_t>(size, r->pending.size());
  memcpy(buffer, r->pending.data(), n);
  r->pending.erase(0, n);
  return static_cast<int>(n);
}
void gen_end(void *) {}
int gen_error(void *, char *m, unsigned int n) {
  snprintf(m, n, "no error");
  return 0;
}

// The process's peak resident memory in KiB (0 where it is not measured).
long max_rss_kb() {
#ifdef _WIN32
  return 0;
#else
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
#endif
}

}  // namespace

TEST_F(LocalUpload, EmptyFileAndChunkSizePlusOne) {
  connect(true);
  std::string empty = dir_ + "/empty.txt";
  std::ofstream(empty).close();
  int r = load(empty);
  ASSERT_EQ(r, 0) << quarn_error(q_);
  EXPECT_EQ(quarn_affected_rows(q_), 0u);
  EXPECT_EQ(rows(), 0);

  // 8193 bytes: with the 8192-byte packet buffer, two data packets of 8192 and 1 bytes.
  QUARN *defaults = quarn_init(nullptr);
  // A scratch handle is filled with the default operations just to copy their function pointers
  // out; the pointers stay valid after it is closed.
  quarn_set_local_infile_default(defaults);
  recorder = Recorder{defaults->options.local_infile_init,
                      defaults->options.local_infile_read,
                      defaults->options.local_infile_end,
                      defaults->options.local_infile_error,
                      {}};
  quarn_close(defaults);
  // Installed after the empty file's load, so the recorded reads belong to the second file alone.
  quarn_set_local_infile_handler(q_, rec_init, rec_read, rec_end, rec_error, nullptr);
  // 8193 / 43 is 190 lines, or 8170 bytes. The line appended below adds the other 23, 22 'z's and
  // a newline, which makes 191 rows.
  std::string path = write_lines("8193.txt", 8193 / 43, 43);
  {
    std::ofstream(path, std::ios::binary | std::ios::app)
        << std::string(8193 - (8193 / 43) * 43 - 1, 'z') << '\n';
  }
  ASSERT_EQ(std::filesystem::file_size(path), 8193u);
  ASSERT_EQ(load(path), 0) << quarn_error(q_);
  EXPECT_EQ(recorder.reads, (std::vector<int>{8192, 1, 0}));
  EXPECT_EQ(rows(), 8193 / 43 + 1);
}

TEST_F(LocalUpload, FiftyMegabytesAreStreamed) {
  connect(true);
  // 51,200 lines of 1024 bytes, written before the first memory reading so that making the file
  // does not count as growth.
  std::string path = write_lines("big.txt", 50 * 1024, 1024);
  // Peak memory never falls, so the difference shows how far the upload pushed it up. Where it is
  // not measured, both readings are 0.
  long before = max_rss_kb();
  int r = load(path);
  ASSERT_EQ(r, 0) << quarn_error(q_);
  long grown_kb = max_rss_kb() - before;
  EXPECT_LT(grown_kb, 8 * 1024) << "the upload held the file in memory";
  EXPECT_EQ(rows(), 50 * 1024);
}

TEST_F(LocalUpload, MissingFileReportsTheSystemErrorAndTheConnectionGoesOn) {
  connect(true);
  std::string path = dir_ + "/no-such-file.txt";
  int r = load(path);
  EXPECT_NE(r, 0);
  // 2 is ENOENT, the system's own error number rather than one of the client library's.
  EXPECT_EQ(quarn_errno(q_), 2u);
  // The message names the file in the library's own form of file names.
  char internal[XO_PATH_SIZE];
  format_file_name(internal, path.c_str(), "", "", XO_UNPACK_FILENAME);
  EXPECT_EQ(std::string(quarn_error(q_)),
            "File '" + std::string(internal) + "' not found (Errcode: 2)");
  EXPECT_EQ(rows(), 0);  // the server's reply was read: the next statement works
}

TEST_F(LocalUpload, ApplicationOperations) {
  connect(true);
  // Comes to 10,780 bytes, more than one 8192-byte read, so a row is cut at the boundary. The
  // generator must outlive the load, since the handler keeps its address.
  Rows generated{1000, 0, {}};
  quarn_set_local_infile_handler(q_, gen_init, gen_read, gen_end, gen_error, &generated);
  int r = load("anything");
  ASSERT_EQ(r, 0) << quarn_error(q_);
  EXPECT_EQ(rows(), 1000);
  // Numbering starts at 0, so row999 is the last row; finding it whole shows that the split rows
  // were joined correctly.
  ASSERT_EQ(quarn_query(q_, "SELECT b FROM t WHERE a = 'row999'"), 0);
  QUARN_RES *res = quarn_store_result(q_);
  ASSERT_NE(res, nullptr);
  QUARN_ROW row = quarn_fetch_row(res);
  ASSERT_NE(row, nullptr);
  EXPECT_STREQ(row[0], "999");
  quarn_free_result(res);
}

TEST_F(LocalUpload, SwitchedOffTheRequestFailsAndTheConnectionStaysInStep) {
  connect(false);
  // The file really exists, so the failure comes from the switch and not from a missing file.
  std::string path = write_lines("secret.txt", 3, 10);
  EXPECT_NE(load(path), 0);
  EXPECT_EQ(quarn_errno(q_), static_cast<uint32_t>(CERR_MALFORMED_PACKET));
  EXPECT_EQ(rows(), 0);  // nothing was uploaded, and the connection still answers
}

TEST_F(LocalUpload, OptionFileKeySwitchesUploadsOn) {
  std::string cnf = dir_ + "/upload.cnf";
  std::ofstream(cnf) << "[client]\nlocal-infile\n";
  // The fixture's connect is not used here: it sets the upload option itself, which would hide
  // whether the option file has any effect.
  quarn_options(q_, QUARN_OPT_READ_DEFAULT_FILE, cnf.c_str());
  ASSERT_NE(quarn_real_connect(q_, server->host(), "root", "", "test", server->port(), nullptr, 0),
            nullptr)
      << quarn_error(q_);
  ASSERT_EQ(quarn_query(q_, "CREATE TABLE t2 (a VARCHAR(20), b VARCHAR(20))"), 0)
      << quarn_error(q_);
  std::string path = write_lines("two.txt", 2, 10);
  // Written out because load always targets t, and this test fills t2.
  int r = quarn_query(q_, ("LOAD DATA LOCAL INFILE '" + path + "' INTO TABLE t2").c_str());
  EXPECT_EQ(r, 0) << quarn_error(q_);
}
