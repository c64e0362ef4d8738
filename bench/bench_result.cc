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

namespace {

constexpr uint32_t kRows = 1000000;
constexpr uint32_t kColumns = 8;

void add_packet(std::string &out, uint8_t sequence, const std::string &payload) {
  out += char(payload.size() & 0xFF);
  out += char((payload.size() >> 8) & 0xFF);
  out += char((payload.size() >> 16) & 0xFF);
  out += char(sequence);
  out += payload;
}

std::string lenenc_text(const std::string &s) { return char(s.size()) + s; }

struct Reply {
  std::string handshake;  // greeting and authentication OK
  std::string result;     // the reply to one query
  size_t payload_bytes = 0;
};

Reply build_reply() {
  Reply r;
  std::string greeting("\x0a" "5.1.54-bench\0", 14);
  greeting += std::string("\x01\x00\x00\x00" "ABCDEFGH\0", 13);
  const uint32_t caps = CAP_LONG_PASSWORD | CAP_LONG_FLAG | CAP_PROTOCOL_41 | CAP_TRANSACTIONS |
                        CAP_SECURE_CONNECTION;
  greeting += char(caps & 0xFF);
  greeting += char(caps >> 8);
  greeting += std::string("\x08\x02\x00", 3) + std::string(13, '\0') + "IJKLMNOPQRST" + '\0';
  add_packet(r.handshake, 0, greeting);
  add_packet(r.handshake, 2, std::string("\0\0\0\x02\0\0\0", 7));

  uint8_t seq = 1;
  add_packet(r.result, seq++, std::string(1, char(kColumns)));
  for (uint32_t c = 0; c < kColumns; ++c) {
    std::string fixed("\x08\x00\x0b\x00\x00\x00\xfd\x00\x00\x00\x00\x00", 12);
    std::string name = "c" + std::to_string(c);
    add_packet(r.result, seq++,
               lenenc_text("def") + lenenc_text("db") + lenenc_text("t") + lenenc_text("t") +
                   lenenc_text(name) + lenenc_text(name) + lenenc_text(fixed));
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

// A read-only transport over a shared buffer: nothing is copied per run.
struct ReplayVio {
  VIO vio;
  const char *data;
  size_t size;
  size_t at;
};

size_t replay_read(VIO *vio, unsigned char *buffer, size_t size) {
  auto *r = reinterpret_cast<ReplayVio *>(vio);
  size_t n = std::min(size, r->size - r->at);
  memcpy(buffer, r->data + r->at, n);
  r->at += n;
  return n;
}
size_t replay_write(VIO *, const unsigned char *, size_t size) { return size; }
void replay_free(VIO *vio) { xo_no_flags_free(vio); }
int replay_int(VIO *) { return 0; }
int replay_blocking(VIO *, xo_bool, xo_bool *old_mode) {
  if (old_mode) *old_mode = 1;
  return 0;
}
xo_bool replay_true(VIO *) { return 1; }
xo_bool replay_false(VIO *) { return 0; }
int replay_keepalive(VIO *, xo_bool) { return 0; }
xo_bool replay_address(VIO *, char *text, uint16_t *port) {
  strcpy(text, "127.0.0.1");
  *port = 0;
  return 0;
}
void replay_ip(VIO *, uint32_t *address) { *address = 0; }
void replay_timeout(VIO *, unsigned int, uint32_t) {}

std::string stream_of_one_query;

VIO *replay_transport(QUARN *) {
  auto *r = static_cast<ReplayVio *>(xo_malloc(sizeof(ReplayVio), XO_ZERO_FILL));
  r->vio.sock = XO_INVALID_SOCKET;
  r->vio.type = VIO_TYPE_TCPIP;
  r->vio.vio_free = replay_free;
  r->vio.vio_last_error = replay_int;
  r->vio.vio_read = replay_read;
  r->vio.vio_write = replay_write;
  r->vio.vio_set_blocking = replay_blocking;
  r->vio.vio_is_blocking = replay_true;
  r->vio.vio_set_keepalive = replay_keepalive;
  r->vio.vio_set_nodelay = replay_int;
  r->vio.vio_peer_address = replay_address;
  r->vio.vio_peer_ip = replay_ip;
  r->vio.vio_error_is_transient = replay_false;
  r->vio.vio_error_is_transient_or_timeout = replay_false;
  r->vio.vio_close = replay_int;
  r->vio.vio_set_timeout = replay_timeout;
  r->data = stream_of_one_query.data();
  r->size = stream_of_one_query.size();
  return &r->vio;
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
