// The connect's deadline in a socket transport: a read that waits for bytes ends at the deadline
// as a time-out, bytes in time are read, a passed deadline is not extended by bytes that happen
// to be waiting, the transport's own shorter time-out still ends a wait, and the deadline
// survives the change of kind to TLS.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "net/deadline.h"
#include "net/vio.h"
#include "platform/sockets.h"
#include "tests/unit/net/socket_pair_fixture.h"

namespace {

namespace pf = quarn::platform;
using Clock = std::chrono::steady_clock;

class DeadlinePair : public BufferedSocketPair {
 protected:
  // One read of up to 16 bytes: its result, its time, and whether it failed as timed out.
  size_t read_once(double *seconds, bool *timed_out) {
    unsigned char buffer[16];
    auto start = Clock::now();
    size_t got = vio_->vio_read(vio_, buffer, sizeof buffer);
    *timed_out = got == static_cast<size_t>(-1) && vio_->vio_error_is_transient_or_timeout(vio_);
    *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return got;
  }
};

TEST_F(DeadlinePair, ReadsWaitAtMostUntilTheDeadline) {
  double seconds = 0;
  bool timed_out = false;
  vio_set_deadline(vio_, quarn::monotonic_ms() + 300);
  ASSERT_EQ(pf::socket_send(server_, "abc", 3), 3);
  EXPECT_EQ(read_once(&seconds, &timed_out), 3u) << "bytes in time are read";

  EXPECT_EQ(read_once(&seconds, &timed_out), static_cast<size_t>(-1));
  EXPECT_TRUE(timed_out);
  EXPECT_EQ(pf::socket_error_class(vio_->vio_last_error(vio_)), pf::SocketErrorClass::kTimedOut);
  EXPECT_GE(seconds, 0.1);
  EXPECT_LT(seconds, 2.0);

  // Passed: even waiting bytes are not taken, and writes fail alike.
  ASSERT_EQ(pf::socket_send(server_, "def", 3), 3);
  ASSERT_EQ(pf::socket_poll_readable(vio_->sock, 30000), 1);
  EXPECT_EQ(read_once(&seconds, &timed_out), static_cast<size_t>(-1));
  EXPECT_TRUE(timed_out);
  const unsigned char byte = 1;
  EXPECT_EQ(vio_->vio_write(vio_, &byte, 1), static_cast<size_t>(-1));

  // Lifted: the waiting bytes are there.
  vio_set_deadline(vio_, 0);
  EXPECT_EQ(read_once(&seconds, &timed_out), 3u);
}

TEST_F(DeadlinePair, TheTransportsOwnShorterTimeOutStillEndsAWait) {
  vio_->vio_set_timeout(vio_, 0, 1);
  vio_set_deadline(vio_, quarn::monotonic_ms() + 60000);
  double seconds = 0;
  bool timed_out = false;
  EXPECT_EQ(read_once(&seconds, &timed_out), static_cast<size_t>(-1));
  EXPECT_TRUE(timed_out);
  EXPECT_LT(seconds, 5.0);
}

TEST_F(DeadlinePair, ResetToAnotherKindKeepsTheDeadlineAndTimeOuts) {
  vio_->vio_set_timeout(vio_, 1, 7);
  vio_set_deadline(vio_, 12345);
  vio_reset(vio_, VIO_TYPE_TCPIP, vio_->sock, nullptr, 0);
  EXPECT_EQ(vio_->deadline_ms, 12345u);
  EXPECT_EQ(vio_->write_timeout_ms, 7000u);
  EXPECT_EQ(vio_->read_timeout_ms, 0xFFFFFFFFu);
  EXPECT_EQ(quarn::deadline_remaining_ms(0), -1);
  EXPECT_EQ(quarn::deadline_remaining_ms(1), 0);
  EXPECT_EQ(quarn::deadline_limit_ms(0, 500), 500u);
  EXPECT_EQ(quarn::deadline_limit_ms(1, 500), 0u);
}

}  // namespace
