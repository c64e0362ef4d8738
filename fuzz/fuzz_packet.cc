// Arbitrary bytes from the server to the packet reader, plain and compressed, through the
// in-memory transport. The first input byte picks the mode, the packet limit and the size of
// the transport's reads; the rest is what the server sent.
#include <stddef.h>
#include <stdint.h>

#include "net/packet.h"
#include "tests/support/memory_vio.cc"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  uint8_t control = data[0];
  ++data;
  --size;
  VIO *vio = quarn::test::memory_vio_new(data, size, (control >> 4) & 0x7);
  NET net{};
  if (net_init(&net, vio) != 0) {
    vio->vio_free(vio);
    return 0;
  }
  net.compress = (control & 1) ? 1 : 0;
  // Small limits reach the too-large paths without megabytes of input.
  static const uint32_t kLimits[] = {1u << 30, 1u << 16, 300, 16};
  net.max_packet_size = kLimits[(control >> 1) & 3];
  for (int packets = 0; packets < 1000; ++packets) {
    uint32_t length = net_read(&net);
    if (length == packet_error) {
      // A sequence mismatch leaves the connection usable; anything else ends it.
      if (net.error != NET_ERROR_NONE || quarn::test::memory_vio_unread(vio) == 0) break;
      net.pkt_nr = net.buff[net.where_b + 3];  // resynchronise and go on reading
      continue;
    }
    // The payload and the NUL after it must be inside the buffer.
    volatile unsigned char sum = 0;
    for (uint32_t i = 0; i <= length; ++i) sum = sum + net.read_pos[i];
    if (net.read_pos[length] != 0) __builtin_trap();
  }
  net_end(&net);
  vio->vio_free(vio);
  return 0;
}
