// Prepared-statement fetching: 1,000,000 rows of (int, bigint, double, varchar(32), datetime)
// read from a pre-built binary reply into bound buffers, unbuffered and stored, each paired in
// every iteration with the same rows sent as a text result read the same way (use_result or
// store_result, quarn_fetch_row). Reports columns/s of each and the ratio of the medians.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/support/fair.h"
#include "client/client.h"
#include "client/transport_connect.h"
#include "net/packet.h"
#include "tests/support/reply_builder.h"

namespace {

// Builds a server's replies in memory once, in build_streams, and replays them to a client handle,
// so no server takes part. Each iteration connects with the timer paused: connected_handle joins
// the handshake and one reply in current_stream and installs the replay transport for the connect.
// binary_fetch and BM_TextStoreResult then time the client calls that read and decode the rows.
// RatioReporter gathers the rates by benchmark name, and main divides them after the last run, so
// a ratio needs the text benchmark in the same run.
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

// The explicit length keeps the zero bytes, at which a plain C string would end.
const std::string kEof("\xfe\0\0\x02\0", 5);

struct Streams {
  std::string handshake;
  std::string binary;  // prepare reply, then the execute reply with its rows
  std::string text;    // the reply to one query
};

std::string varchar_value(uint32_t i) {
  char text[40];
  // Always 32 characters: "row-" is 4, the padded number 10, the dash 1 and the letters 17. The
  // fetch loops rely on this when they read index 31.
  snprintf(text, sizeof(text), "row-%010u-abcdefghijklmnopq", i);
  return std::string(text, 32);
}

Streams build_streams() {
  Streams s;
  s.handshake = quarn::test::handshake_stream(
      "5.1.54-bench", CAP_LONG_PASSWORD | CAP_LONG_FLAG | CAP_PROTOCOL_41 | CAP_TRANSACTIONS |
                          CAP_SECURE_CONNECTION);

  const std::string columns[kColumns] = {
      column("i", TYPE_INT, 11, 0), column("b", TYPE_BIGINT, 20, 0),
      column("d", TYPE_DOUBLE, 22, 31), column("v", TYPE_VARSTRING, 32, 0),
      column("t", TYPE_DATETIME, 19, 0)};
  uint8_t seq = 1;
  add_packet(s.binary, seq++,
             std::string(1, '\0') + le32(1) + le16(kColumns) + le16(0) + '\0' + le16(0));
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
    row += std::string("\x07", 1) + le16(2024) + char(1) + char(31) + char(hour) + char(minute) +
           char(second);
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

// Kept at namespace scope because the replay transport is given a raw pointer into it. Assigning
// it again invalidates that pointer, so only one connected handle can be in use at a time.
std::string current_stream;

// Reads replay the shared stream: nothing is copied per run.
VIO *replay_transport(QUARN *) {
  return quarn::test::replay_vio_new(current_stream.data(), current_stream.size());
}

QUARN *connected_handle(const std::string &after_handshake) {
  // This copies the whole reply, which is why callers connect while the timer is paused.
  current_stream = streams().handshake + after_handshake;
  QUARN *h = quarn_init(nullptr);
  quarn::connect_transport_override = replay_transport;
  quarn_real_connect(h, "127.0.0.1", "bench", "", nullptr, 0, nullptr, 0);
  // Cleared again so that the override applies to this connect only.
  quarn::connect_transport_override = nullptr;
  return h;
}

struct Row {
  int32_t i;
  int64_t b;
  double d;
  // 32 characters and room for a terminating zero.
  char v[33];
  QUARN_TIME t;
  uint32_t v_length;
};

void bind_row(QUARN_BIND *r, Row *row) {
  // Zeroing leaves the optional pointers and lengths that are not set below empty. The binds point
  // into row, which must therefore outlive the fetching.
  std::memset(r, 0, sizeof(QUARN_BIND) * kColumns);
  r[0].buffer_type = TYPE_INT, r[0].buffer = &row->i;
  r[1].buffer_type = TYPE_BIGINT, r[1].buffer = &row->b;
  r[2].buffer_type = TYPE_DOUBLE, r[2].buffer = &row->d;
  r[3].buffer_type = TYPE_VARSTRING, r[3].buffer = row->v, r[3].buffer_length = sizeof(row->v),
  r[3].length = &row->v_length;
  r[4].buffer_type = TYPE_DATETIME, r[4].buffer = &row->t;
}

// One binary fetch: execute, bind, optionally store, fetch every row (or, without fetch, only
// store them), and free the result; the seconds of all that.
double binary_seconds(bool store, bool fetch) {
  QUARN *h = connected_handle(streams().binary);
  QUARN_STMT *s = quarn_stmt_init(h);
  quarn_stmt_prepare(s, "SELECT i, b, d, v, t FROM t", 27);
  Row row;
  QUARN_BIND r[kColumns];
  bind_row(r, &row);
  const double start = bench::seconds_now();
  if (quarn_stmt_execute(s) != 0 || quarn_stmt_bind_result(s, r) != 0 ||
      (store && quarn_stmt_store_result(s) != 0))
    abort();
  uint64_t sum = 0, rows = fetch ? 0 : quarn_stmt_num_rows(s);
  while (fetch && quarn_stmt_fetch(s) == 0) {
    sum += uint64_t(row.i) + row.t.second + uint8_t(row.v[31]);
    ++rows;
  }
  quarn_stmt_free_result(s);
  const double seconds = bench::seconds_now() - start;
  benchmark::DoNotOptimize(sum);
  if (rows != kRows) abort();
  quarn_stmt_close(s);
  quarn_close(h);
  return seconds;
}

// The same rows as a text result, stored or unbuffered, every row fetched, the result freed.
double text_seconds(bool store) {
  QUARN *h = connected_handle(streams().text);
  net_clear(&h->net, 0);  // as if the query (sequence 0) had just been sent
  h->net.pkt_nr = h->net.compress_pkt_nr = 1;
  const double start = bench::seconds_now();
  quarn_read_query_result(h);
  QUARN_RES *res = store ? quarn_store_result(h) : quarn_use_result(h);
  if (res == nullptr) abort();
  uint64_t sum = 0, rows = 0;
  while (QUARN_ROW row = quarn_fetch_row(res)) {
    sum += uint8_t(row[0][0]) + uint8_t(row[3][31]);
    ++rows;
  }
  quarn_free_result(res);
  const double seconds = bench::seconds_now() - start;
  benchmark::DoNotOptimize(sum);
  if (rows != kRows) abort();
  quarn_close(h);
  return seconds;
}

// The binary fetch and the text result of the same mode, paired in every iteration (the two
// alternate which goes first): the throughput of the binary fetch against the text one, as the
// ratio of the medians (text seconds / binary seconds: above 1 the binary fetch is faster).
void paired(benchmark::State &state, const char *name, bool store, bool fetch) {
  bench::Samples binary, text;
  bool text_first = true;
  for (auto _ : state) {
    if (text_first) text.add(text_seconds(store));
    binary.add(binary_seconds(store, fetch));
    if (!text_first) text.add(text_seconds(store));
    text_first = !text_first;
  }
  state.counters["binary columns/s"] = double(kRows) * kColumns / binary.median();
  state.counters["text columns/s"] = double(kRows) * kColumns / text.median();
  bench::report_ratio(state, name, binary, text, 0);
}

void BM_Unbuffered(benchmark::State &s) { paired(s, "binary vs text, unbuffered", false, true); }
void BM_Stored(benchmark::State &s) { paired(s, "binary vs text, stored", true, true); }
// quarn_stmt_store_result alone against the whole stored text result, to tell the storing
// from the decoding.
void BM_StoreOnly(benchmark::State &s) {
  paired(s, "binary store only vs text stored", true, false);
}

BENCHMARK(BM_Unbuffered)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Stored)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_StoreOnly)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  streams();  // built once, before any timing
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
