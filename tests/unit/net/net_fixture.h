// A packet layer on an in-memory transport, and helpers shared by the packet tests.
#pragma once

#include <string>
#include <string_view>

#include "net/packet.h"
#include "tests/support/memory_vio.h"
#include "tests/support/scripted_peer.h"

namespace quarn::test {

struct MemoryNet {
  NET net{};
  VIO *vio = nullptr;

  explicit MemoryNet(std::string_view input, size_t max_read = 0,
                     MemoryVioEnd end = MemoryVioEnd::kEndOfStream) {
    vio = memory_vio_new(input.data(), input.size(), max_read, end);
    if (net_init(&net, vio) != 0) net.buff = nullptr;  // only under injected allocation failures
  }
  ~MemoryNet() {
    net_end(&net);
    vio->vio_free(vio);
  }
  std::string payload(uint32_t length) const {
    return std::string(reinterpret_cast<const char *>(net.read_pos), length);
  }
  const std::string &written() const { return memory_vio_written(vio); }
};

// The compressed packets that carry an already framed stream, each holding at most one
// physical packet's worth of it; sequence numbers start at `sequence`.
inline std::string compressed_stream(uint8_t sequence, std::string_view inner, bool compress) {
  std::string out;
  size_t offset = 0;
  do {
    size_t chunk = inner.size() - offset;
    if (chunk > NET_MAX_PACKET_LENGTH) chunk = NET_MAX_PACKET_LENGTH;
    out += compressed_frame(sequence++, inner.substr(offset, chunk), compress);
    offset += chunk;
  } while (offset < inner.size());
  return out;
}

}  // namespace quarn::test
