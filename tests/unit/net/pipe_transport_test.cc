// A named-pipe connection against a pipe served by a thread of the test: the path and names the
// opening settles on, and packets both ways through the pipe transport.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "client/transport_connect.h"
#include "net/packet.h"
#include "net/vio.h"
#include "platform/pipes.h"
#include "tests/support/scripted_peer.h"

namespace {

namespace pf = quarn::platform;

TEST(NamedPipe, PacketsTravelThroughThePipeTransport) {
  // The clock value makes the name differ between runs, so they do not meet on one pipe.
  std::string name =
      "quarntest" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000007);
  std::string path = "\\\\.\\pipe\\" + name;
  // The pipe exists before the thread starts and before the client connects, so the opening does
  // not depend on which of them is faster.
  void *listener = pf::pipe_serve(path.c_str());
  ASSERT_NE(listener, pf::invalid_pipe());
  std::string received;
  std::thread server([&] {
    struct st_vio_overlapped overlapped = {};
    overlapped.event = pf::overlapped_event_create();
    void *connection = pf::pipe_accept(listener, &overlapped, 30000);
    if (connection != pf::invalid_pipe()) {
      char buffer[64];
      // The command packet is five bytes, four of header and the command 14, and may arrive in
      // pieces.
      while (received.size() < 5) {
        ptrdiff_t n = pf::pipe_read(connection, &overlapped, buffer, sizeof buffer, 30000);
        if (n <= 0) break;
        received.append(buffer, static_cast<size_t>(n));
      }
      // The reply takes number 1 because the command used 0. The explicit length 7 keeps the NUL
      // bytes.
      std::string reply = quarn::test::frame(1, std::string("\x00\x00\x00\x02\x00\x00\x00", 7));
      pf::pipe_write(connection, &overlapped, reply.data(), reply.size(), 30000);
      pf::pipe_read(connection, &overlapped, buffer, sizeof buffer, 30000);  // until closed
    }
    pf::overlapped_event_close(overlapped.event);
    pf::pipe_end_serving(path.c_str(), listener, connection);
  });

  QUARN *handle = quarn_init(nullptr);
  const char *host = "localhost";
  const char *pipe_name = name.c_str();
  // host and pipe_name are passed by address and come back rewritten to the values actually used.
  ASSERT_EQ(quarn::connect_named_pipe(handle, 10000, &host, &pipe_name), 0) << quarn_error(handle);
  EXPECT_STREQ(host, ".");
  EXPECT_EQ(std::string(pipe_name), name);
  VIO *vio = handle->net.vio;
  ASSERT_NE(vio, nullptr);
  EXPECT_STREQ(vio_description(vio), "named pipe");

  NET &net = handle->net;
  ASSERT_EQ(net_init(&net, vio), 0);
  ASSERT_EQ(net_write_command(&net, 14, nullptr, 0, nullptr, 0), 0);
  ASSERT_EQ(net_read(&net), 7u);
  EXPECT_EQ(net.read_pos[0], 0);
  // Closing has to precede the join, since the server's last read waits for it. That read does not
  // append, so the quit command stays out of received, which may be examined only after the join.
  quarn_close(handle);  // sends the quit command, then closes the pipe
  server.join();
  EXPECT_EQ(received, std::string("\x01\x00\x00\x00\x0e", 5));
}

}  // namespace
