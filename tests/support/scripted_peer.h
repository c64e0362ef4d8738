// A scripted server end for byte-exact protocol tests: a thread on the far end of a loopback
// TCP connection plays back exact bytes, reads what the client sends, stalls or closes on cue,
// and records everything the client sent.
//
//   quarn::test::ScriptedPeer peer;
//   peer.send(quarn::test::frame(0, "\x0a" "5.1.54..."))   // bytes to the client
//       .receive(36)                                      // read exactly 36 bytes from it
//       .close();                                         // then hang up
//   peer.start();
//   VIO *vio = peer.client_vio();                         // the client end, as a transport
//   ... drive the packet layer ...
//   peer.join();                                          // waits for the script to end
//   EXPECT_EQ(peer.received(), expected_bytes);
//
// Steps run in order on the peer's thread. A step that cannot complete (the client closed) ends
// the script; peer.failed() then says why. The destructor joins the thread and closes both ends
// that are still open.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "quarn.h"

namespace quarn::test {

// One packet (or a run of packets, for payloads of 16777215 bytes or more) as the wire carries
// it, starting with sequence number `sequence`.
std::string frame(uint8_t sequence, std::string_view payload);
// A compressed packet holding `inner` (already framed packets). With compress = false, or when
// zlib does not make it shorter, the body is stored as is (uncompressed length 0).
std::string compressed_frame(uint8_t sequence, std::string_view inner, bool compress = true);
// A payload of n bytes of a repeating, position-dependent pattern (so shifts are caught).
std::string pattern(size_t n, uint8_t seed = 0);

class ScriptedPeer {
 public:
  ScriptedPeer();
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer &) = delete;
  ScriptedPeer &operator=(const ScriptedPeer &) = delete;

  // Script steps.
  ScriptedPeer &send(std::string_view bytes);
  ScriptedPeer &receive(size_t bytes);          // exactly this many bytes from the client
  ScriptedPeer &receive_until_closed();         // everything until the client closes
  ScriptedPeer &pause_ms(int milliseconds);     // for interleaving, never for a test's outcome
  ScriptedPeer &call(std::function<void()> f);  // runs f on the peer's thread
  ScriptedPeer &close();                        // closes the server end

  void start();
  void join();

  // The client end: as a raw socket (ownership passes to the caller), or wrapped in a new socket
  // transport (VIO_TYPE_TCPIP) that the caller frees with its vio_free.
  xo_socket take_client_socket();
  VIO *client_vio(unsigned int flags = VIO_FLAG_BUFFERED_READ);

  // Everything the client sent that the script read, and whether a step failed (and which).
  std::string received() const;
  bool failed() const { return failed_step_ >= 0; }
  int failed_step() const { return failed_step_; }
  bool connected() const { return server_ != XO_INVALID_SOCKET || client_ != XO_INVALID_SOCKET; }

 private:
  struct Step {
    enum Kind { kSend, kReceive, kReceiveUntilClosed, kPause, kCall, kClose } kind;
    std::string bytes;
    size_t count = 0;
    std::function<void()> function;
  };
  void run();

  std::vector<Step> steps_;
  std::string received_;
  std::thread thread_;
  xo_socket server_ = XO_INVALID_SOCKET;
  xo_socket client_ = XO_INVALID_SOCKET;
  std::atomic<int> failed_step_{-1};
};

}  // namespace quarn::test
