// Text result sets: quarn_store_result and quarn_use_result + quarn_fetch_row over 1,000,000
// rows of 8 columns streamed from a pre-built reply, beside the bare packet read of the same
// bytes. Reports rows/s, the ratio to the bare read, and (for store_result) the peak heap use
// against the least the stored layout needs: the payload bytes, plus per row its QUARN_ROWS node
// and its array of 9 column pointers. The ratio to the bare read is computed from two runs of
// the same process (rows/s of BM_StoreResult or BM_UseResult over rows/s of BM_BareRead).
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "client/client.h"
#include "client/local_transports.h"
#include "net/packet.h"
#include "net/vio.h"
#include "tests/support/reply_builder.h"

namespace {

using namespace quarn::test;

constexpr uint32_t kRows = 1000000;
constexpr uint32_t kColumns = 8;

struct Reply {
  std::string handshake;  // greeting and authentication OK
  std::string result;     // the reply to one query
  size_t payload_bytes = 0;
};

Reply build_reply() {
  Reply r;
  r.handshake = handshake_stream("5.1.54-bench", CAP_LONG_PASSWORD | CAP_LONG_FLAG |
                                                     CAP_PROTOCOL_41 | CAP_TRANSACTIONS |
                                                     CAP_SECURE_CONNECTION);

  uint8_t seq = 1;
  add_packet(r.result, seq++, std::string(1, char(kColumns)));
  for (uint32_t c = 0; c < kColumns; ++c) {
    std::string name = "c" + std::to_string(c);
    add_packet(r.result, seq++, column_definition(name.c_str(), TYPE_VARSTRING, 11, 0));
  }
  add_packet(r.result, seq++, std::string("\xfe\0\0\x02\0", 5));
  std::string row;
  for (uint32_t i = 0; i < kRows; ++i) {
    row.clear();
    for (uint32_t c = 0; c < kColumns; ++c) {
      std::string value = std::to_string(i * 8 + c);
      row += lenenc_text(value);
      r.payload_bytes += value.size();
    }
    add_packet(r.result, seq++, row);
  }
  add_packet(r.result, seq, std::string("\xfe\0\0\x02\0", 5));
  return r;
}

const Reply &reply() {
  static Reply r = build_reply();
  return r;
}

std::string stream_of_one_query;

// A read-only transport over the shared reply: nothing is copied per run.
VIO *replay_transport(QUARN *) {
  return replay_vio_new(stream_of_one_query.data(), stream_of_one_query.size());
}

QUARN *connected_handle() {
  if (stream_of_one_query.empty()) stream_of_one_query = reply().handshake + reply().result;
  QUARN *h = quarn_init(nullptr);
  quarn::connect_transport_override = replay_transport;
  quarn_real_connect(h, "127.0.0.1", "bench", "", nullptr, 0, nullptr, 0);
  quarn::connect_transport_override = nullptr;
  net_clear(&h->net, 0);  // as if the query (sequence 0) had just been sent
  h->net.pkt_nr = h->net.compress_pkt_nr = 1;
  return h;
}

size_t heap_in_use() { return mallinfo2().uordblks; }

void report(benchmark::State &state) {
  state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(reply().result.size()) * int64_t(state.iterations()));
}

// The baseline: the packet layer reading the same reply, touching nothing.
void BM_BareRead(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    QUARN *h = connected_handle();
    state.ResumeTiming();
    uint32_t packets = 0;
    for (;;) {
      uint32_t length = net_read(&h->net);
      if (length == packet_error) break;
      ++packets;
      if (h->net.read_pos[0] == 254 && length < 8 && packets > kColumns + 2) break;
    }
    benchmark::DoNotOptimize(packets);
    state.PauseTiming();
    quarn_close(h);
    state.ResumeTiming();
  }
  report(state);
}

void BM_StoreResult(benchmark::State &state) {
  double peak_ratio = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QUARN *h = connected_handle();
    size_t before = heap_in_use();
    state.ResumeTiming();
    quarn_read_query_result(h);
    QUARN_RES *r = quarn_store_result(h);
    uint64_t sum = 0;
    while (QUARN_ROW row = quarn_fetch_row(r)) sum += uint8_t(row[7][0]);
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    size_t used = heap_in_use() - before;
    size_t least = reply().payload_bytes + size_t(kRows) * kColumns +  // values and their NULs
                   size_t(kRows) * (sizeof(QUARN_ROWS) + (kColumns + 1) * sizeof(char *));
    peak_ratio = double(used) / double(least);
    quarn_free_result(r);
    quarn_close(h);
    state.ResumeTiming();
  }
  state.counters["peak/least"] = peak_ratio;
  report(state);
}

// The same with the process heap told to keep freed memory (mallopt), so that the stored rows
// reuse pages instead of faulting fresh zeroed ones in from the kernel on every run: what a
// long-running application that stores results repeatedly sees. Registered last, since the
// setting stays for the rest of the process.
void BM_StoreResultRetainedHeap(benchmark::State &state) {
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, -1);
  BM_StoreResult(state);
}

void BM_UseResult(benchmark::State &state) {
  size_t growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QUARN *h = connected_handle();
    state.ResumeTiming();
    quarn_read_query_result(h);
    QUARN_RES *r = quarn_use_result(h);
    uint64_t sum = 0, rows = 0;
    size_t at_start = 0;
    while (QUARN_ROW row = quarn_fetch_row(r)) {
      sum += uint8_t(row[7][0]);
      if (++rows == 1000) {
        state.PauseTiming();
        at_start = heap_in_use();
        state.ResumeTiming();
      }
    }
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    growth = heap_in_use() - at_start;  // constant in the row count: expect 0
    quarn_free_result(r);
    quarn_close(h);
    state.ResumeTiming();
  }
  state.counters["heap growth after 1000 rows (bytes)"] = double(growth);
  report(state);
}

BENCHMARK(BM_BareRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StoreResult)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_UseResult)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_StoreResultRetainedHeap)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
