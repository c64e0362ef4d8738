// The shared-memory channel against a server played by a thread of the test: the connect
// handshake, blocks in both directions, the "Global\" names and the opening errors.
#include <gtest/gtest.h>

#include <string.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "client/transport_connect.h"
#include "net/packet.h"
#include "net/vio.h"
#include "platform/shm.h"

namespace {

namespace pf = quarn::platform;

// The positions are used as bare numbers: ShmServer::events has the same order, so the tests reach
// SERVER_WROTE as events[0], CLIENT_READ as events[3] and CONNECTION_CLOSED as events[4].
// Reordering the names means changing those indexes too.
const char *const kDataEvents[] = {"SERVER_WROTE", "SERVER_READ", "CLIENT_WROTE", "CLIENT_READ",
                                   "CONNECTION_CLOSED"};

// The clock part sets runs apart and the counter sets calls within one process apart, so two
// servers made in the same tick still get different object names.
std::string unique_base() {
  static std::atomic<int> counter{0};
  auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
  return "QUARNTEST" + std::to_string(ticks % 1000000007) + "_" + std::to_string(++counter);
}

// The top byte is widened before its shift because 0x80 or more shifted by 24 would not fit an
// int. The bytes 80 3E 00 00 give 0x80 + 0x3E00 = 16000.
uint32_t le32(const unsigned char *p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The server's objects for connection number 7, created under prefix + base.
struct ShmServer {
  std::string prefix, base;
  // Collects each name handed out by name(), so that the destructor can remove the objects.
  std::vector<std::string> names;
  void *request = nullptr, *answer = nullptr, *connect_map = nullptr, *data_map = nullptr;
  unsigned char *connect_view = nullptr, *data_view = nullptr;
  // In the order of kDataEvents; a slot stays null when its event was deliberately left out.
  void *events[5] = {};
  std::thread thread;

  // All objects exist once this returns, so a client may connect right afterwards. A missing_event
  // must be spelled as in kDataEvents, or nothing is left out.
  ShmServer(const std::string &prefix_, const char *missing_event = nullptr)
      : prefix(prefix_), base(unique_base()) {
    request = pf::event_create(name("_CONNECT_REQUEST").c_str(), false);
    answer = pf::event_create(name("_CONNECT_ANSWER").c_str(), false);
    connect_map = pf::mapping_create(name("_CONNECT_DATA").c_str(), 4);
    data_map = pf::mapping_create(name("_7_DATA").c_str(), VIO_SHM_VIEW_SIZE);
    EXPECT_TRUE(request && answer && connect_map && data_map);
    connect_view = pf::mapping_view(connect_map, 4);
    data_view = pf::mapping_view(data_map, VIO_SHM_VIEW_SIZE);
    for (int i = 0; i < 5; ++i)
      if (!missing_event || strcmp(missing_event, kDataEvents[i]) != 0)
        events[i] = pf::event_create(name(std::string("_7_") + kDataEvents[i]).c_str(), false);
  }
  std::string name(const std::string &suffix) {
    names.push_back(prefix + base + suffix);
    return names.back();
  }
  // Answers one connect request with connection number 7.
  void answer_connect() {
    // The thread works on this object's events and view, so the object must outlive it; the
    // destructor joins for that reason.
    thread = std::thread([this] {
      // The wait is bounded so that join() cannot hang when the client never asks.
      if (pf::event_wait(request, 30000) != 0) return;
      // The number is little-endian and must agree with the "_7_" in the names of the data
      // objects. It is stored before the answer is signalled, so the woken client finds it in
      // place.
      const unsigned char number[4] = {7, 0, 0, 0};
      memcpy(connect_view, number, 4);
      pf::event_set(answer);
    });
  }
  void join() {
    // A test may join early and the destructor joins again; the check makes the second call a
    // no-op.
    if (thread.joinable()) thread.join();
  }
  ~ShmServer() {
    // Must come first, since the thread may still be using the view and events released below.
    join();
    pf::mapping_unmap(connect_view, 4);
    pf::mapping_unmap(data_view, VIO_SHM_VIEW_SIZE);
    for (void *e : events)
      if (e) pf::event_close(e);
    pf::event_close(request);
    pf::event_close(answer);
    pf::mapping_close(connect_map);
    pf::mapping_close(data_map);
    for (const std::string &n : names) pf::shm_object_remove(n.c_str());
  }
};

// Only the base name is passed on, without the server's prefix, so the client has to find
// "Global\" objects by itself.
QUARN *handle_for(const std::string &base) {
  QUARN *handle = quarn_init(nullptr);
  EXPECT_EQ(quarn_options(handle, QUARN_OPT_SHARED_MEMORY_BASE_NAME, base.c_str()), 0);
  return handle;
}

TEST(SharedMemory, BlocksTravelBothWaysAfterTheConnectHandshake) {
  ShmServer server("");
  server.answer_connect();
  QUARN *handle = handle_for(server.base);
  ASSERT_EQ(quarn::connect_shared_memory(handle, 30000), 0) << quarn_error(handle);
  server.join();
  VIO *vio = handle->net.vio;
  ASSERT_NE(vio, nullptr);
  EXPECT_STREQ(vio_description(vio), "shared memory");

  // The client's write of 40000 bytes arrives as blocks of 16000, 16000 and 8000.
  std::vector<uint32_t> blocks;
  std::string received;
  // Plays the server's receiving side. blocks and received belong to this thread until
  // reader.join(), so they are examined only after it.
  std::thread reader([&] {
    while (received.size() < 40000) {
      void *wanted[2] = {server.events[2], server.events[4]};
      // Result 0 means the first event of the array, CLIENT_WROTE. A closed connection or a
      // time-out ends the loop, and the comparisons below then fail.
      if (pf::event_wait_any(wanted, 2, 30000) != 0) return;
      uint32_t length = le32(server.data_view);
      blocks.push_back(length);
      received.append(reinterpret_cast<char *>(server.data_view + 4), length);
      // Signalled only after the copy, because SERVER_READ lets the client overwrite the view with
      // its next block.
      pf::event_set(server.events[1]);
    }
  });
  std::string data(40000, '\0');
  // The pattern repeats every 256 bytes and 16000 is not a multiple of 256, so the second block
  // starts with 128 where the first starts with 0; swapping them would show.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13);
  EXPECT_EQ(vio->vio_write(vio, reinterpret_cast<const unsigned char *>(data.data()), data.size()),
            data.size());
  reader.join();
  EXPECT_EQ(blocks, (std::vector<uint32_t>{16000, 16000, 8000}));
  EXPECT_TRUE(received == data);

  // One block of 104 bytes serves a read of 4 and a read of 100; the block is handed back only
  // after the second.
  unsigned char block[108];
  block[0] = 104;
  block[1] = block[2] = block[3] = 0;
  for (int i = 0; i < 104; ++i) block[4 + i] = static_cast<unsigned char>(i);
  memcpy(server.data_view, block, sizeof block);
  // Set after length and payload are in the view, since the event tells the client that the block
  // is complete.
  pf::event_set(server.events[0]);
  unsigned char out[100];
  ASSERT_EQ(vio->vio_read(vio, out, 4), 4u);
  // With a time-out of 0 the wait only polls: 1 means not signalled, 0 signalled. Here 100 of the
  // 104 bytes are still unread.
  EXPECT_EQ(pf::event_wait(server.events[3], 0), 1) << "handed back too early";
  ASSERT_EQ(vio->vio_read(vio, out, 100), 100u);
  // The first read took payload bytes 0 to 3, so this one runs from 4 to 103.
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[99], 103);
  EXPECT_EQ(pf::event_wait(server.events[3], 0), 0);

  quarn_close(handle);  // sets CONNECTION_CLOSED
  EXPECT_EQ(pf::event_wait(server.events[4], 0), 0);
}

TEST(SharedMemory, GlobalNamesAreUsedWhenThePlainOnesAreMissing) {
  // Nothing exists under the unprefixed name, so a successful connect proves that the client went
  // on to the prefixed one.
  ShmServer server("Global\\");
  server.answer_connect();
  QUARN *handle = handle_for(server.base);
  EXPECT_EQ(quarn::connect_shared_memory(handle, 30000), 0) << quarn_error(handle);
  EXPECT_NE(handle->net.vio, nullptr);
  quarn_close(handle);
}

TEST(SharedMemory, MissingDataEventIsNamedInTheError) {
  ShmServer server("", "CLIENT_READ");
  // The handshake itself is still answered, so the failure arises later, when the client opens the
  // data events.
  server.answer_connect();
  QUARN *handle = handle_for(server.base);
  EXPECT_EQ(quarn::connect_shared_memory(handle, 30000), 1);
  EXPECT_EQ(quarn_errno(handle), 2044u);
  EXPECT_NE(std::string(quarn_error(handle)).find("could not create CLIENT_READ event"),
            std::string::npos)
      << quarn_error(handle);
  EXPECT_EQ(handle->net.vio, nullptr);
  quarn_close(handle);
}

TEST(SharedMemory, ServerThatDoesNotAnswerAtOnceWithTimeoutZero) {
  // The objects all exist; only the answer is lacking, which separates this error from those of
  // failed opening.
  ShmServer server("");  // nobody answers
  QUARN *handle = handle_for(server.base);
  EXPECT_EQ(quarn::connect_shared_memory(handle, 0), 1);
  EXPECT_EQ(quarn_errno(handle), 2045u);
  quarn_close(handle);
}

}  // namespace
