// The upload of a local file over an in-memory transport: the exact packets the server gets for
// each case, the handle's error afterwards, and the operations that were installed.
#include <gtest/gtest.h>

#include "tests/unit/config/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/client.h"
#include "net/packet.h"
#include "runtime/alloc_failure.h"
#include "tests/support/memory_vio.h"

namespace {

// Packets of a written byte stream: (sequence number, payload).
std::vector<std::pair<int, std::string>> packets(const std::string &bytes) {
  std::vector<std::pair<int, std::string>> out;
  size_t i = 0;
  while (i + 4 <= bytes.size()) {
    // The header is a three-byte length, lowest byte first, then the sequence number. The bytes 05
    // 00 00 02 announce packet 2 with 5 bytes of payload, and i moves on by 9.
    size_t n = static_cast<unsigned char>(bytes[i]) |
               static_cast<unsigned char>(bytes[i + 1]) << 8 |
               static_cast<size_t>(static_cast<unsigned char>(bytes[i + 2])) << 16;
    out.emplace_back(static_cast<unsigned char>(bytes[i + 3]), bytes.substr(i + 4, n));
    i += 4 + n;
  }
  // Catches a truncated stream: a cut inside a payload makes i overshoot the end, and a cut inside
  // a header leaves bytes over.
  EXPECT_EQ(i, bytes.size());
  return out;
}

// Attaches a handle to an in-memory transport without connecting, so that sent() can split
// whatever an upload wrote into packets.
class LocalInfile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("quarn-infile");
    handle_ = quarn_init(nullptr);
    ASSERT_NE(handle_, nullptr);
    vio_ = quarn::test::memory_vio_new("", 0);
    ASSERT_FALSE(net_init(&handle_->net, vio_));
    handle_->net.pkt_nr = 2;  // the file request was packet 1
  }
  void TearDown() override {
    net_end(&handle_->net);
    vio_->vio_free(vio_);
    // The transport was freed just above, so the handle must not carry its address into
    // quarn_close.
    handle_->net.vio = nullptr;
    quarn_close(handle_);
    std::filesystem::remove_all(dir_);
  }
  std::string file(const std::string &name, size_t size) {
    std::string path = dir_ + "/" + name;
    std::string data(size, '\0');
    // Repeats the alphabet. Since 8192 % 26 is 2, the second full chunk starts with c and not a,
    // so swapped or repeated chunks show up when contents are compared.
    for (size_t i = 0; i < size; i++) data[i] = static_cast<char>('a' + i % 26);
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }
  std::vector<std::pair<int, std::string>> sent() {
    return packets(quarn::test::memory_vio_written(vio_));
  }

  std::string dir_;
  QUARN *handle_ = nullptr;
  VIO *vio_ = nullptr;
};

// State of a made-up file: a positive chunks_left counts the chunks still to come, zero means the
// end, and a negative value makes the read fail. reads counts the calls, including the one that
// reports the end.
struct Generated {
  int chunks_left;
  int reads;
};

// Passes the userdata on as the context that gen_read receives. A nonzero result, given for any
// name but "generated", refuses the file.
int gen_init(void **context, const char *name, void *userdata) {
  auto *g = static_cast<Generated *>(userdata);
  *context = g;
  return strcmp(name, "generated") == 0 ? 0 : 1;
}
// Returns the number of bytes produced, 0 at the end or -1 on failure. It fills at most 10 bytes
// however large the buffer is, so chunks stay shorter than a packet.
int gen_read(void *context, char *buffer, unsigned int size) {
  auto *g = static_cast<Generated *>(context);
  g->reads++;
  if (g->chunks_left == 0) return 0;
  if (g->chunks_left < 0) return -1;
  g->chunks_left--;
  unsigned n = size < 10 ? size : 10;
  memset(buffer, 'x', n);
  return static_cast<int>(n);
}
void gen_end(void *) {}
// Supplies both halves of the error the handle reports: the text through the buffer, cut to its
// capacity, and the number as the result.
int gen_error(void *, char *message, unsigned int capacity) {
  snprintf(message, capacity, "generator failed");
  return 4242;
}

}  // namespace

TEST_F(LocalInfile, FileGoesInPacketBufferSizedChunksThenAnEmptyPacket) {
  // The sizes below depend on this buffer size: 20000 bytes split into 8192, 8192 and 3616,
  // followed by the empty packet. An empty file sends that last packet alone.
  ASSERT_EQ(handle_->net.max_packet, 8192u);
  struct Case {
    size_t size;
    std::vector<size_t> payloads;
  } cases[] = {{0, {0}},
               {1, {1, 0}},
               {8192, {8192, 0}},
               {8193, {8192, 1, 0}},
               {20000, {8192, 8192, 3616, 0}}};
  for (const Case &c : cases) {
    // Runs the fixture by hand to give each case an empty stream and packet number 2 again. It
    // ends with SetUp, so the framework's own TearDown finds a live handle.
    TearDown();
    SetUp();
    std::string path = file("data.txt", c.size);
    EXPECT_EQ(handle_local_infile(handle_, path.c_str()), 0) << c.size;
    auto got = sent();
    ASSERT_EQ(got.size(), c.payloads.size()) << c.size;
    std::string joined;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].second.size(), c.payloads[i]) << c.size;
      EXPECT_EQ(got[i].first, static_cast<int>(2 + i));
      joined += got[i].second;
    }
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(joined, std::string(std::istreambuf_iterator<char>(in), {}));
  }
}

TEST_F(LocalInfile, MissingFileIsAnsweredWithAnEmptyUploadAndTheSystemError) {
  std::string path = dir_ + "/no-such-file";
  EXPECT_EQ(handle_local_infile(handle_, path.c_str()), 1);
  auto got = sent();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, "");
  // 2 is ENOENT, the system's own number, stored in place of a client code from the 2000 range.
  EXPECT_EQ(quarn_errno(handle_), 2u);
  EXPECT_STREQ(quarn_sqlstate(handle_), "HY000");
  std::string message = quarn_error(handle_);
  // Searching backwards from position 0 can match just at the start, which makes this a prefix
  // test.
  EXPECT_EQ(message.rfind("File '", 0), 0u) << message;
  EXPECT_NE(message.find("no-such-file' not found (Errcode: 2)"), std::string::npos) << message;
}

TEST_F(LocalInfile, CustomOperationsAndTheirErrors) {
  Generated g{3, 0};
  quarn_set_local_infile_handler(handle_, gen_init, gen_read, gen_end, gen_error, &g);
  EXPECT_EQ(handle_local_infile(handle_, "generated"), 0);
  auto got = sent();
  // Three reads of 10 bytes travel as three packets, not merged into one, and the fourth packet
  // marks the end.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].second, std::string(10, 'x'));
  EXPECT_EQ(got[3].second, "");

  // A failed read: what was read is sent, then the end packet; the error comes from the handler.
  TearDown();
  SetUp();
  Generated failing{-1, 0};
  quarn_set_local_infile_handler(handle_, gen_init, gen_read, gen_end, gen_error, &failing);
  EXPECT_EQ(handle_local_infile(handle_, "generated"), 1);
  // This generator fails on its first read, so the end packet is all that is sent.
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(quarn_errno(handle_), 4242u);
  EXPECT_STREQ(quarn_error(handle_), "generator failed");

  // One operation missing: all four defaults are installed.
  TearDown();
  SetUp();
  quarn_set_local_infile_handler(handle_, gen_init, gen_read, nullptr, gen_error, &g);
  std::string path = file("d.txt", 5);
  EXPECT_EQ(handle_local_infile(handle_, path.c_str()), 0);
  EXPECT_NE(handle_->options.local_infile_init, gen_init);
  // The userdata pointer is kept even though the operations passed with it were replaced.
  EXPECT_EQ(handle_->options.local_infile_userdata, &g);
  ASSERT_EQ(sent().size(), 2u);
}

TEST_F(LocalInfile, LostConnectionWhileSending) {
  std::string path = file("big.txt", 30000);
  // The first packet takes 8196 bytes with its header and fits under the limit; the second would
  // pass 10000, so the connection breaks in the middle of the file.
  quarn::test::memory_vio_fail_writes_after(vio_, 10000);
  EXPECT_EQ(handle_local_infile(handle_, path.c_str()), 1);
  EXPECT_EQ(quarn_errno(handle_), static_cast<uint32_t>(CERR_SERVER_LOST));
}

TEST_F(LocalInfile, NoMemoryStillAnswersTheServer) {
  std::string path = file("small.txt", 100);
  // Whichever allocation fails, the server gets a complete answer ending in an empty packet.
  uint64_t runs = quarn::torture_allocations([&] {
    // All runs write to the same stream, so each one looks just at the bytes added since this
    // mark. The packet number is set back for the same reason, as the previous run advanced it.
    size_t before = quarn::test::memory_vio_written(vio_).size();
    handle_->net.pkt_nr = 2;
    handle_local_infile(handle_, path.c_str());
    auto got = packets(quarn::test::memory_vio_written(vio_).substr(before));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().second, "");
  });
  EXPECT_GE(runs, 2u);
  // The first allocation of the upload is its chunk buffer.
  quarn::alloc_fail_after(0);
  size_t before = quarn::test::memory_vio_written(vio_).size();
  EXPECT_EQ(handle_local_infile(handle_, path.c_str()), 1);
  quarn::alloc_failure_reset();
  EXPECT_EQ(quarn_errno(handle_), static_cast<uint32_t>(CERR_OUT_OF_MEMORY));
  auto got = packets(quarn::test::memory_vio_written(vio_).substr(before));
  // With no chunk buffer no file data can be sent, which leaves the end packet as the whole
  // answer.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second, "");
}
