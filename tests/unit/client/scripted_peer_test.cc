// Over a real socket with a scripted server end: what the client sends when it quits, and the
// stage named when the server hangs up during the handshake.
#include <gtest/gtest.h>

#include <string>

#include "client/client.h"
#include "client/transport_connect.h"
#include "server_replies.h"
#include "tests/support/scripted_peer.h"

namespace {

using namespace quarn::test;

ScriptedPeer *current_peer = nullptr;
VIO *peer_transport(QUARN *) { return current_peer->client_vio(); }

QUARN *connect_through(ScriptedPeer &peer) {
  current_peer = &peer;
  peer.start();
  QUARN *h = quarn_init(nullptr);
  quarn::connect_transport_override = peer_transport;
  quarn_real_connect(h, "127.0.0.1", "user", "", nullptr, 0, nullptr, 0);
  quarn::connect_transport_override = nullptr;
  return h;
}

TEST(ScriptedPeerSession, CloseSendsQuitWithoutWaitingForAReply) {
  ScriptedPeer peer;
  peer.send(frame(0, greeting())).receive(4 + 32 + 5 + 1).send(frame(2, ok_packet()));
  peer.receive_until_closed();
  QUARN *h = connect_through(peer);
  ASSERT_NE(h->net.vio, nullptr) << quarn_error(h);
  quarn_close(h);  // returns without a reply: the peer never answers the quit
  peer.join();
  ASSERT_FALSE(peer.failed());
  std::string sent = peer.received();
  EXPECT_EQ(sent.substr(sent.size() - 5), std::string("\x01\x00\x00\x00\x01", 5));
}

TEST(ScriptedPeerSession, HangUpDuringTheHandshakeNamesTheStage) {
  ScriptedPeer peer;
  peer.send(frame(0, greeting())).receive(4 + 32 + 5 + 1).close();
  QUARN *h = connect_through(peer);
  peer.join();
  EXPECT_EQ(quarn_errno(h), uint32_t(CERR_SERVER_LOST));
  EXPECT_NE(std::string(quarn_error(h)).find("'reading authorization packet'"), std::string::npos)
      << quarn_error(h);
  EXPECT_EQ(h->net.vio, nullptr);
  quarn_close(h);
}

}  // namespace
