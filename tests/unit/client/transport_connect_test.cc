// Opening the same-machine channels of a handle when no server offers them: the codes of net/
// become the handle's error with its message.
#include <gtest/gtest.h>

#include <string>

#include "client/transport_connect.h"

namespace {

TEST(LocalTransports, MissingPipeIsAnOpenErrorNamingHostAndPipe) {
  QUARN *handle = quarn_init(nullptr);
  ASSERT_NE(handle, nullptr);
  const char *host = "localhost";
  const char *pipe_name = "quarn-test-no-such-pipe";
  EXPECT_EQ(quarn::connect_named_pipe(handle, 0, &host, &pipe_name), 1);
  EXPECT_EQ(quarn_errno(handle), 2017u);
  std::string message = quarn_error(handle);
  EXPECT_EQ(message.rfind("Can't open named pipe to host: .  pipe: quarn-test-no-such-pipe (", 0),
            0u)
      << message;
  // The caller's strings are replaced only on success.
  EXPECT_STREQ(host, "localhost");
  EXPECT_EQ(handle->net.vio, nullptr);
  quarn_close(handle);
}

TEST(LocalTransports, MissingSharedMemoryServerIsARequestEventError) {
  QUARN *handle = quarn_init(nullptr);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(quarn::connect_shared_memory(handle, 0), 1);
  EXPECT_EQ(quarn_errno(handle), 2038u);
  EXPECT_EQ(std::string(quarn_error(handle))
                .rfind("Can't open shared memory; client could not create request event (", 0),
            0u);
  EXPECT_EQ(handle->net.vio, nullptr);
  quarn_close(handle);
}

}  // namespace
