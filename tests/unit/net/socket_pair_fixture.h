// A connected loopback pair of sockets for the transport tests: the client end wrapped in a
// buffered socket transport (vio_), the server end a plain socket (server_) the test writes to
// or closes (setting it to XO_INVALID_SOCKET).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "net/vio.h"
#include "platform/sockets.h"

class BufferedSocketPair : public testing::Test {
 protected:
  void SetUp() override {
    unsigned int granted = 0;
    ASSERT_EQ(quarn::platform::socket_startup(2, 0, &granted), 0);
    xo_socket pair[2];
    ASSERT_EQ(quarn::platform::socket_loopback_pair(pair), 0);
    server_ = pair[1];
    vio_ = vio_new_socket(pair[0], VIO_TYPE_TCPIP, VIO_FLAG_BUFFERED_READ);
    ASSERT_NE(vio_, nullptr);
  }
  void TearDown() override {
    if (vio_) vio_->vio_free(vio_);
    if (server_ != XO_INVALID_SOCKET) quarn::platform::socket_close(server_);
    quarn::platform::socket_cleanup();
  }
  // Sends all of bytes from the server end.
  void server_send(const std::string &bytes) {
    ASSERT_EQ(quarn::platform::socket_send(server_, bytes.data(), bytes.size()),
              static_cast<ptrdiff_t>(bytes.size()));
  }

  xo_socket server_ = XO_INVALID_SOCKET;
  VIO *vio_ = nullptr;
};
