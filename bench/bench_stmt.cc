// Prepared-statement fetching: 1,000,000 rows of (int, bigint, double, varchar(32), datetime)
// read from a pre-built binary reply into bound buffers (unbuffered, and stored first), beside
// quarn_store_result + quarn_fetch_row of the same rows sent as a text result. Prints columns/s
// of each and the ratio of the binary fetch to the text store_result measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "client/client.h"
#include "client/transport_connect.h"
#include "net/packet.h"
#include "tests/support/reply_builder.h"

namespace {

constexpr uint32_t kRows = 1000000;
constexpr uint32_t kColumns = 5;

using quarn::test::add_packet;
using quarn::test::le16;
using quarn::test::le32;
using quarn::test::le64;
using quarn::test::lenenc_text;

std::string column(const char *name, uint32_t type, uint32_t length, uint32_t decimals) {
  return quarn::test::column_definition(name, type, length, decimals);
}

const std::string kEof("\xfe\0\0\x02\0", 5);

struct Streams {
  std::string handshake;
  std::string binary;  // prepare reply, then the execute reply with its rows
  std::string text;    // the reply to one query
};

std::string varchar_value(uint32_t i) {
  char text[40];
  snprintf(text, sizeof(text), "row-%010u-abcdefghijklmnopq", i);
  return std::string(text, 32);
}

Streams build_streams() {
  Streams s;
  s.handshake = quarn::test::handshake_stream(
      "5.1.54-bench", CAP_LONG_PASSWORD | CAP_LONG_FLAG | CAP_PROTOCOL_41 | CAP_TRANSACTIONS |
                          CAP_SECURE_CONNECTION);

  const std::string columns[kColumns] = {column("i", TYPE_INT, 11, 0), column("b", TYPE_BIGINT, 20, 0),
                                         column("d", TYPE_DOUBLE, 22, 31),
                                         column("v", TYPE_VARSTRING, 32, 0),
                                         column("t", TYPE_DATETIME, 19, 0)};
  uint8_t seq = 1;
  add_packet(s.binary, seq++, std::string(1, '\0') + le32(1) + le16(kColumns) + le16(0) + '\0' + le16(0));
  for (const std::string &c : columns) add_packet(s.binary, seq++, c);
  add_packet(s.binary, seq++, kEof);
  seq = 1;
  std::string text_header;
  add_packet(s.binary, seq++, std::string(1, char(kColumns)));
  add_packet(text_header, 1, std::string(1, char(kColumns)));
  uint8_t text_seq = 2;
  for (const std::string &c : columns) {
    add_packet(s.binary, seq++, c);
    add_packet(text_header, text_seq++, c);
  }
  add_packet(s.binary, seq++, kEof);
  add_packet(text_header, text_seq++, kEof);
  s.text = text_header;
  std::string row;
  for (uint32_t i = 0; i < kRows; ++i) {
    const int64_t big = int64_t(i) * 1000003;
    const double d = i * 0.5;
    const uint32_t second = i % 60, minute = (i / 60) % 60, hour = (i / 3600) % 24;
    row.assign(2, '\0');
    row += le32(i) + le64(uint64_t(big));
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    row += le64(bits) + lenenc_text(varchar_value(i));
    row += std::string("\x07", 1) + le16(2024) + char(1) + char(31) + char(hour) + char(minute) + char(second);
    add_packet(s.binary, seq++, row);

    char when[32], number[32];
    snprintf(when, sizeof(when), "2024-01-31 %02u:%02u:%02u", hour, minute, second);
    snprintf(number, sizeof(number), "%g", d);
    row = lenenc_text(std::to_string(i)) + lenenc_text(std::to_string(big)) + lenenc_text(number) +
          lenenc_text(varchar_value(i)) + lenenc_text(when);
    add_packet(s.text, text_seq++, row);
  }
  add_packet(s.binary, seq, kEof);
  add_packet(s.text, text_seq, kEof);
  return s;
}

const Streams &streams() {
  static Streams s = build_streams();
  return s;
}

std::string current_stream;

// Reads replay the shared stream: nothing is copied per run.
VIO *replay_transport(QUARN *) {
  return quarn::test::replay_vio_new(current_stream.data(), current_stream.size());
}

QUARN *connected_handle(const std::string &after_handshake) {
  current_stream = streams().handshake + after_handshake;
  QUARN *h = quarn_init(nullptr);
  quarn::connect_transport_override = replay_transport;
  quarn_real_connect(h, "127.0.0.1", "bench", "", nullptr, 0, nullptr, 0);
  quarn::connect_transport_override = nullptr;
  return h;
}

struct Row {
  int32_t i;
  int64_t b;
  double d;
  char v[33];
  QUARN_TIME t;
  uint32_t v_length;
};

void bind_row(QUARN_BIND *r, Row *row) {
  std::memset(r, 0, sizeof(QUARN_BIND) * kColumns);
  r[0].buffer_type = TYPE_INT, r[0].buffer = &row->i;
  r[1].buffer_type = TYPE_BIGINT, r[1].buffer = &row->b;
  r[2].buffer_type = TYPE_DOUBLE, r[2].buffer = &row->d;
  r[3].buffer_type = TYPE_VARSTRING, r[3].buffer = row->v, r[3].buffer_length = sizeof(row->v),
  r[3].length = &row->v_length;
  r[4].buffer_type = TYPE_DATETIME, r[4].buffer = &row->t;
}

void report(benchmark::State &state) {
  state.counters["columns/s"] = benchmark::Counter(double(kRows) * kColumns * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void binary_fetch(benchmark::State &state, bool store, bool fetch = true) {
  for (auto _ : state) {
    state.PauseTiming();
    QUARN *h = connected_handle(streams().binary);
    QUARN_STMT *s = quarn_stmt_init(h);
    quarn_stmt_prepare(s, "SELECT i, b, d, v, t FROM t", 27);
    Row row;
    QUARN_BIND r[kColumns];
    bind_row(r, &row);
    state.ResumeTiming();
    if (quarn_stmt_execute(s) != 0 || quarn_stmt_bind_result(s, r) != 0 ||
        (store && quarn_stmt_store_result(s) != 0)) {
      state.SkipWithError(quarn_stmt_error(s));
      break;
    }
    uint64_t sum = 0, rows = fetch ? 0 : quarn_stmt_num_rows(s);
    while (fetch && quarn_stmt_fetch(s) == 0) {
      sum += uint64_t(row.i) + row.t.second + uint8_t(row.v[31]);
      ++rows;
    }
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    if (rows != kRows) state.SkipWithError("rows missing");
    quarn_stmt_close(s);
    quarn_close(h);
    state.ResumeTiming();
  }
  report(state);
}

void BM_BinaryFetchUnbuffered(benchmark::State &state) { binary_fetch(state, false); }
void BM_BinaryFetchStored(benchmark::State &state) { binary_fetch(state, true); }
// quarn_stmt_store_result alone, to tell the storing from the decoding.
void BM_BinaryStoreOnly(benchmark::State &state) { binary_fetch(state, true, false); }

void BM_TextStoreResult(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    QUARN *h = connected_handle(streams().text);
    net_clear(&h->net, 0);  // as if the query (sequence 0) had just been sent
    h->net.pkt_nr = h->net.compress_pkt_nr = 1;
    state.ResumeTiming();
    quarn_read_query_result(h);
    QUARN_RES *res = quarn_store_result(h);
    if (res == nullptr) {
      state.SkipWithError(quarn_error(h));
      break;
    }
    uint64_t sum = 0;
    while (QUARN_ROW row = quarn_fetch_row(res)) sum += uint8_t(row[0][0]) + uint8_t(row[3][31]);
    benchmark::DoNotOptimize(sum);
    state.PauseTiming();
    quarn_free_result(res);
    quarn_close(h);
    state.ResumeTiming();
  }
  report(state);
}

BENCHMARK(BM_BinaryFetchUnbuffered)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BinaryFetchStored)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BinaryStoreOnly)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TextStoreResult)->Unit(benchmark::kMillisecond)->Iterations(5);

// Keeps the columns/s of each run, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      auto it = run.counters.find("columns/s");
      if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  streams();  // built once, before any timing
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double text = 0;
  for (auto &[name, rate] : reporter.rates)
    if (name.find("BM_TextStoreResult") == 0) text = rate;
  if (text > 0) {
    for (auto &[name, rate] : reporter.rates) {
      if (name.find("BM_BinaryFetch") != 0) continue;
      std::printf("%s: %.3g columns/s, %.2f x the text protocol's store_result (%.3g columns/s)\n",
                  name.c_str(), rate, rate / text, text);
    }
  }
  benchmark::Shutdown();
  return 0;
}
