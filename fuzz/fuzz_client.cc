// Arbitrary server replies to connect + query + store_result (and a second query read
// unbuffered), through an in-memory transport: no crash, no leak, no read past a packet.
//
// The first input byte chooses the mode: odd, the input after it is the whole server stream
// (greeting included); even, a valid greeting and authentication reply come first, so the
// fuzzer spends its effort on the replies to queries.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "client/client.h"
#include "client/transport_connect.h"
#include "fuzz/server_stream.h"

namespace {

using quarn::fuzz::fuzz_transport;
using quarn::fuzz::server_stream;
using quarn::fuzz::valid_handshake;

void drain_results(QUARN *h, bool unbuffered) {
  for (int i = 0; i < 8; ++i) {
    QUARN_RES *r = unbuffered ? quarn_use_result(h) : quarn_store_result(h);
    if (r != nullptr) {
      while (QUARN_ROW row = quarn_fetch_row(r)) {
        uint32_t *lengths = quarn_fetch_lengths(r);
        for (uint32_t c = 0; c < quarn_num_fields(r); ++c)
          if (row[c] != nullptr && lengths[c] > 0) (void)row[c][lengths[c] - 1];
      }
      for (QUARN_FIELD *f = quarn_fetch_field(r); f != nullptr; f = quarn_fetch_field(r))
        (void)strlen(f->name);
      quarn_free_result(r);
    }
    if (quarn_next_result(h) != 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const bool whole_stream = (data[0] & 1) != 0;
  server_stream = whole_stream ? std::string() : valid_handshake();
  server_stream.append(reinterpret_cast<const char *>(data + 1), size - 1);

  QUARN *h = quarn_init(nullptr);
  if (h == nullptr) return 0;
  quarn_options(h, QUARN_OPT_INIT_COMMAND, "set names latin1");
  quarn::connect_transport_override = fuzz_transport;
  if (quarn_real_connect(h, "127.0.0.1", "fuzz", "secret", "db", 0, nullptr,
                         CAP_MULTI_STATEMENTS) != nullptr) {
    if (quarn_query(h, "select 1") == 0) drain_results(h, false);
    if (quarn_query(h, "select 2") == 0) drain_results(h, true);
    (void)quarn_stat(h);
    quarn_free_result(quarn_list_fields(h, "t", nullptr));
  }
  quarn::connect_transport_override = nullptr;
  quarn_close(h);
  return 0;
}
