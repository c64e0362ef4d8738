// Text result sets: quarn_store_result and quarn_use_result + quarn_fetch_row over 1,000,000
// rows of 8 columns streamed from a pre-built reply, beside the bare packet read of the same
// bytes. Reports rows/s, the throughput against the bare read ("vs bare read": every iteration
// also times one bare read, so that the two are measured under the same load), and for
// store_result the peak heap use against the least the stored layout needs: the payload bytes,
// plus per row its QUARN_ROWS node and its array of 9 column pointers.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string>

#include "client/client.h"
#include "client/transport_connect.h"
#include "net/packet.h"
#include "net/vio.h"
#include "tests/support/reply_builder.h"

namespace {

using namespace quarn::test;

// QUARN_BENCH_ROWS changes the row count and QUARN_BENCH_ONCE runs each benchmark once, for
// counting instructions under callgrind (scripts/bench-instructions.sh).
const uint32_t kRows = getenv("QUARN_BENCH_ROWS") ? uint32_t(atoi(getenv("QUARN_BENCH_ROWS"))) : 1000000;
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

// The heap's blocks in use, counting those it mapped on their own (the large ones).
size_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

double seconds_now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The baseline: the packet layer reading the same reply, touching nothing.
void read_bare(QUARN *h) {
  uint32_t packets = 0;
  for (;;) {
    uint32_t length = net_read(&h->net);
    if (length == packet_error) break;
    ++packets;
    if (h->net.read_pos[0] == 254 && length < 8 && packets > kColumns + 2) break;
  }
  benchmark::DoNotOptimize(packets);
}

// One bare read, timed outside the benchmark's clock: every iteration of a result benchmark
// runs one beside its own work, so that the ratio compares runs made under the same load of a
// shared machine rather than runs seconds apart.
double time_bare_read() {
  QUARN *h = connected_handle();
  const double start = seconds_now();
  read_bare(h);
  const double seconds = seconds_now() - start;
  quarn_close(h);
  return seconds;
}

// Rows/s, bytes/s, and the throughput against the bare reads made beside it (1 = as fast).
void report(benchmark::State &state, double bare_seconds, double own_seconds) {
  state.counters["rows/s"] = benchmark::Counter(double(kRows) * double(state.iterations()),
                                                benchmark::Counter::kIsRate);
  state.SetBytesProcessed(int64_t(reply().result.size()) * int64_t(state.iterations()));
  if (own_seconds > 0) state.counters["vs bare read"] = bare_seconds / own_seconds;
}

void BM_BareRead(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    QUARN *h = connected_handle();
    state.ResumeTiming();
    read_bare(h);
    state.PauseTiming();
    quarn_close(h);
    state.ResumeTiming();
  }
  report(state, 0, 0);
}

void BM_StoreResult(benchmark::State &state) {
  double peak_ratio = 0, bare_seconds = 0, own_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bare_seconds += time_bare_read();
    QUARN *h = connected_handle();
    size_t before = heap_in_use();
    double start = seconds_now();
    state.ResumeTiming();
    quarn_read_query_result(h);
    QUARN_RES *r = quarn_store_result(h);
    state.PauseTiming();
    own_seconds += seconds_now() - start;
    size_t used = heap_in_use() - before;
    size_t least = reply().payload_bytes + size_t(kRows) * kColumns +  // values and their NULs
                   size_t(kRows) * (sizeof(QUARN_ROWS) + (kColumns + 1) * sizeof(char *));
    peak_ratio = double(used) / double(least);
    uint64_t sum = 0;  // the rows are all there
    while (QUARN_ROW row = quarn_fetch_row(r)) sum += uint8_t(row[7][0]);
    benchmark::DoNotOptimize(sum);
    quarn_free_result(r);
    quarn_close(h);
    state.ResumeTiming();
  }
  state.counters["peak/least"] = peak_ratio;
  report(state, bare_seconds, own_seconds);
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
  double bare_seconds = 0, own_seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bare_seconds += time_bare_read();
    QUARN *h = connected_handle();
    double start = seconds_now();
    state.ResumeTiming();
    quarn_read_query_result(h);
    QUARN_RES *r = quarn_use_result(h);
    uint64_t sum = 0, rows = 0;
    size_t at_start = 0;
    double aside = 0;  // the heap reading is not the library's time
    while (QUARN_ROW row = quarn_fetch_row(r)) {
      sum += uint8_t(row[7][0]);
      if (++rows == 1000) {
        const double before = seconds_now();
        at_start = heap_in_use();
        aside = seconds_now() - before;
      }
    }
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    own_seconds += seconds_now() - start - aside;
    growth = heap_in_use() - at_start;  // constant in the row count: expect 0
    quarn_free_result(r);
    quarn_close(h);
    state.ResumeTiming();
  }
  state.counters["heap growth after 1000 rows (bytes)"] = double(growth);
  report(state, bare_seconds, own_seconds);
}

void register_all() {
  const bool once = getenv("QUARN_BENCH_ONCE") != nullptr;
  auto add = [once](const char *name, void (*run)(benchmark::State &)) {
    auto *b = benchmark::RegisterBenchmark(name, run)->Unit(benchmark::kMillisecond);
    if (once)
      b->Iterations(1);
    else  // the median of five runs, with their spread, says more on a shared machine than one
      b->MinTime(1.0)->Repetitions(5)->ReportAggregatesOnly(true);
  };
  add("BM_BareRead", BM_BareRead);
  add("BM_StoreResult", BM_StoreResult);
  add("BM_UseResult", BM_UseResult);
  add("BM_StoreResultRetainedHeap", BM_StoreResultRetainedHeap);
}

}  // namespace

int main(int argc, char **argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
