// Text result sets: quarn_store_result (with quarn_free_result, which the user pays too) and
// quarn_use_result + quarn_fetch_row, each beside a baseline run in the same iteration over the
// same bytes:
//   - over a real loopback socket, a writer thread sending the reply, against a bare recv loop
//     reading the same bytes from the same kind of socket;
//   - replayed from memory, against the bare packet read (net_read) of the same reply.
// Two shapes: 1,000,000 rows of 8 columns, and 1,000,000 rows of one one-byte value. Each
// benchmark reports the ratio of the medians of its runs (baseline seconds / own seconds: 1 is
// as fast) with the lowest and highest ratio of paired runs; store_result also reports the
// memory it holds against the least the stored layout needs (the payload bytes and their NULs,
// plus per row its QUARN_ROWS node and its array of column pointers), use_result the heap
// growth after its first 1000 rows. The default heap, as an application has it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/support/fair.h"
#include "client/client.h"
#include "client/transport_connect.h"
#include "net/packet.h"
#include "net/vio.h"
#include "platform/sockets.h"
#include "runtime/memory.h"
#include "tests/support/reply_builder.h"

namespace {

using namespace quarn::test;

// QUARN_BENCH_ROWS changes the row count and QUARN_BENCH_ONCE runs each benchmark once, for
// counting instructions under callgrind (scripts/bench-instructions.sh).
const uint32_t kRows =
    getenv("QUARN_BENCH_ROWS") ? uint32_t(atoi(getenv("QUARN_BENCH_ROWS"))) : 1000000;
const bool kOnce = getenv("QUARN_BENCH_ONCE") != nullptr;
constexpr int kRuns = 11;

struct Reply {
  uint32_t columns = 0;
  std::string stream;    // greeting, authentication OK, and the reply to one query
  size_t handshake = 0;  // bytes of the greeting and the OK
  size_t least = 0;      // bytes the stored layout needs at least
};

// kColumns values per row: decimal numbers, or (width 1) one byte each.
Reply build_reply(uint32_t columns) {
  Reply r;
  r.columns = columns;
  r.stream = handshake_stream("5.1.54-bench", CAP_LONG_PASSWORD | CAP_LONG_FLAG | CAP_PROTOCOL_41 |
                                                  CAP_TRANSACTIONS | CAP_SECURE_CONNECTION);
  r.handshake = r.stream.size();
  uint8_t seq = 1;
  add_packet(r.stream, seq++, std::string(1, char(columns)));
  for (uint32_t c = 0; c < columns; ++c) {
    std::string name = "c" + std::to_string(c);
    add_packet(r.stream, seq++, column_definition(name.c_str(), TYPE_VARSTRING, 11, 0));
  }
  add_packet(r.stream, seq++, std::string("\xfe\0\0\x02\0", 5));
  size_t payload = 0;
  std::string row;
  for (uint32_t i = 0; i < kRows; ++i) {
    row.clear();
    for (uint32_t c = 0; c < columns; ++c) {
      std::string value =
          columns == 1 ? std::string(1, char('a' + i % 26)) : std::to_string(i * 8 + c);
      row += lenenc_text(value);
      payload += value.size();
    }
    add_packet(r.stream, seq++, row);
  }
  add_packet(r.stream, seq, std::string("\xfe\0\0\x02\0", 5));
  r.least = payload + size_t(kRows) * columns +
            size_t(kRows) * (sizeof(QUARN_ROWS) + (columns + 1) * sizeof(char *));
  return r;
}

const Reply &reply(uint32_t columns) {
  static Reply wide = build_reply(8);
  static Reply narrow = build_reply(1);
  return columns == 1 ? narrow : wide;
}

// ---------------------------------------------------------------- transports

const Reply *connecting = nullptr;
xo_socket connecting_socket = XO_INVALID_SOCKET;

VIO *replay_transport(QUARN *) {
  return replay_vio_new(connecting->stream.data(), connecting->stream.size());
}

// The socket transport a TCP connection gets, over the near end of a Feed.
VIO *socket_transport(QUARN *) {
  return vio_new_socket(connecting_socket, VIO_TYPE_TCPIP, VIO_FLAG_BUFFERED_READ);
}

// A handle past its login, as if the query (sequence 0) had just been sent.
QUARN *connected_handle(const Reply &r, bench::Feed *feed) {
  QUARN *h = quarn_init(nullptr);
  connecting = &r;
  if (feed != nullptr) connecting_socket = feed->take_client();
  quarn::connect_transport_override = feed != nullptr ? socket_transport : replay_transport;
  if (!quarn_real_connect(h, "127.0.0.1", "bench", "", nullptr, 0, nullptr, 0)) abort();
  quarn::connect_transport_override = nullptr;
  net_clear(&h->net, 0);
  h->net.pkt_nr = h->net.compress_pkt_nr = 1;
  return h;
}

// The heap's blocks in use (counting those it mapped on their own) and the library's large
// blocks.
size_t memory_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd + quarn::large_block_bytes();
}

// ---------------------------------------------------------------- the runs

// The replay baseline: the packet layer reading the reply, touching nothing.
double bare_packet_read_seconds(const Reply &r) {
  QUARN *h = connected_handle(r, nullptr);
  const double start = bench::seconds_now();
  uint32_t packets = 0;
  for (;;) {
    uint32_t length = net_read(&h->net);
    if (length == packet_error) break;
    ++packets;
    if (h->net.read_pos[0] == 254 && length < 8 && packets > r.columns + 2) break;
  }
  const double seconds = bench::seconds_now() - start;
  benchmark::DoNotOptimize(packets);
  quarn_close(h);
  return seconds;
}

// store_result and free_result; *held gets the memory the stored result held against the least.
double store_seconds(const Reply &r, bool socket, double *held) {
  bench::Feed *feed = socket ? new bench::Feed(r.stream) : nullptr;
  QUARN *h = connected_handle(r, feed);
  const size_t before = memory_in_use();
  double start = bench::seconds_now();
  if (quarn_read_query_result(h) != 0) abort();
  QUARN_RES *result = quarn_store_result(h);
  double seconds = bench::seconds_now() - start;
  if (result == nullptr || quarn_num_rows(result) != kRows) abort();
  *held = double(memory_in_use() - before) / double(r.least);
  uint64_t sum = 0;  // the rows are all there (not timed: the baseline touches nothing either)
  while (QUARN_ROW row = quarn_fetch_row(result)) sum += uint8_t(row[r.columns - 1][0]);
  benchmark::DoNotOptimize(sum);
  start = bench::seconds_now();
  quarn_free_result(result);
  seconds += bench::seconds_now() - start;
  quarn_close(h);
  delete feed;
  return seconds;
}

// use_result + fetch_row over every row; *growth gets the heap growth after the first 1000.
double use_seconds(const Reply &r, bool socket, double *growth) {
  bench::Feed *feed = socket ? new bench::Feed(r.stream) : nullptr;
  QUARN *h = connected_handle(r, feed);
  const double start = bench::seconds_now();
  if (quarn_read_query_result(h) != 0) abort();
  QUARN_RES *result = quarn_use_result(h);
  uint64_t sum = 0, rows = 0;
  size_t at_start = 0;
  double aside = 0;  // the heap reading is not the library's time
  while (QUARN_ROW row = quarn_fetch_row(result)) {
    sum += uint8_t(row[r.columns - 1][0]);
    if (++rows == 1000) {
      const double before = bench::seconds_now();
      at_start = memory_in_use();
      aside = bench::seconds_now() - before;
    }
  }
  quarn_free_result(result);
  const double seconds = bench::seconds_now() - start - aside;
  if (rows != kRows) abort();
  benchmark::DoNotOptimize(sum);
  *growth = double(memory_in_use()) - double(at_start);
  quarn_close(h);
  delete feed;
  return seconds;
}

double baseline_seconds(const Reply &r, bool socket) {
  return socket ? bench::bare_recv_seconds(r.stream, r.handshake) : bare_packet_read_seconds(r);
}

std::string label(const char *what, uint32_t columns, bool socket) {
  return std::string(what) + (columns == 1 ? " 1-byte rows" : " 1M x 8") +
         (socket ? ", socket" : ", replay");
}

void BM_StoreResult(benchmark::State &state, uint32_t columns, bool socket, double target) {
  const Reply &r = reply(columns);
  bench::Samples own, bare, held;
  bool bare_first = true;
  double unused = 0;  // one untimed pair first: the reply's pages, the heap and the caches warm
  if (!kOnce) baseline_seconds(r, socket), store_seconds(r, socket, &unused);
  for (auto _ : state) {
    // The two alternate which goes first, so that neither profits from a warmer machine.
    double h = 0;
    if (bare_first) bare.add(baseline_seconds(r, socket));
    own.add(store_seconds(r, socket, &h));
    if (!bare_first) bare.add(baseline_seconds(r, socket));
    held.add(h);
    bare_first = !bare_first;
  }
  bench::report_ratio(state, label("store", columns, socket), own, bare, target);
  bench::report_figure(state, label("store memory/least", columns, socket), held,
                       columns == 8 ? 1.3 : 0);
}

void BM_UseResult(benchmark::State &state, uint32_t columns, bool socket, double target) {
  const Reply &r = reply(columns);
  bench::Samples own, bare, growth;
  bool bare_first = true;
  double unused = 0;
  if (!kOnce) baseline_seconds(r, socket), use_seconds(r, socket, &unused);
  for (auto _ : state) {
    double g = 0;
    if (bare_first) bare.add(baseline_seconds(r, socket));
    own.add(use_seconds(r, socket, &g));
    if (!bare_first) bare.add(baseline_seconds(r, socket));
    growth.add(g);
    bare_first = !bare_first;
  }
  bench::report_ratio(state, label("use", columns, socket), own, bare, target);
  state.counters["heap growth after 1000 rows (bytes)"] = growth.high();
}

// Only for counting instructions: the bare packet read on its own.
void BM_BareRead(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(bare_packet_read_seconds(reply(8)));
}

void register_all() {
  unsigned int granted = 0;
  quarn::platform::socket_startup(2, 0, &granted);
  auto add = [](const char *name, auto run) {
    auto *b = benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond);
    b->Iterations(kOnce ? 1 : kRuns);
  };
  if (kOnce) add("BM_BareRead", BM_BareRead);
  add("BM_StoreResult", [](benchmark::State &s) { BM_StoreResult(s, 8, false, 0.40); });
  add("BM_StoreResult/socket", [](benchmark::State &s) { BM_StoreResult(s, 8, true, 0.40); });
  add("BM_UseResult", [](benchmark::State &s) { BM_UseResult(s, 8, false, 0.75); });
  add("BM_UseResult/socket", [](benchmark::State &s) { BM_UseResult(s, 8, true, 0.75); });
  if (kOnce) {  // for counting instructions: the one-byte rows replayed
    add("BM_UseResult/one_byte", [](benchmark::State &s) { BM_UseResult(s, 1, false, 0); });
    add("BM_StoreResult/one_byte", [](benchmark::State &s) { BM_StoreResult(s, 1, false, 0); });
    return;
  }
  add("BM_StoreResult/socket/one_byte",
      [](benchmark::State &s) { BM_StoreResult(s, 1, true, 0.35); });
  add("BM_UseResult/socket/one_byte", [](benchmark::State &s) { BM_UseResult(s, 1, true, 0.50); });
}

}  // namespace

int main(int argc, char **argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
