// The packet layer reading over loopback, beside a bare recv loop reading the same bytes from
// the same kind of connection in the same iteration (the two alternate which goes first).
//
// A writer thread sends a pre-built stream (framed once, before timing) as fast as the socket
// takes it. For payloads of 1 B, 64 B, 1 KiB, 16 KiB and 1 MiB it reports
//   ratio       bare loop seconds / packet layer seconds, median of the runs (1 = as fast)
//   cpu_ratio   the same for the reader thread's CPU time: the reader's own cost, independent
//               of how fast the writer is
//   allocs      library allocations per packet once the buffer has grown (expected 0)
// and for a compressed stream of result rows the CPU-time ratio against recv and zlib's
// uncompress of each compressed packet, with no packet layer at all.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/support/fair.h"
#include "net/packet.h"
#include "net/vio.h"
#include "platform/sockets.h"
#include "runtime/alloc_failure.h"

namespace {

namespace pf = quarn::platform;

constexpr size_t kStreamBytes = size_t(32) << 20;  // per reader and run
constexpr int kRuns = 7;

void add_header(std::string &out, size_t length, uint8_t sequence) {
  out.push_back(static_cast<char>(length & 0xFF));
  out.push_back(static_cast<char>((length >> 8) & 0xFF));
  out.push_back(static_cast<char>((length >> 16) & 0xFF));
  out.push_back(static_cast<char>(sequence));
}

std::string plain_stream(size_t payload) {
  std::string out;
  const size_t packets = kStreamBytes / (payload + NET_HEADER_SIZE) + 1;
  out.reserve(packets * (payload + NET_HEADER_SIZE));
  const std::string body(payload, 'x');
  for (size_t i = 0; i < packets; ++i) {
    add_header(out, payload, uint8_t(i));
    out += body;
  }
  return out;
}

// Result rows (8 decimal values each), packed into compressed packets of up to 16 KiB of
// rows each, as a server sends them.
std::string compressed_stream(size_t *logical_packets) {
  std::string rows;
  uint8_t seq = 0;
  for (uint32_t i = 0; rows.size() < kStreamBytes; ++i) {
    std::string row;
    for (uint32_t c = 0; c < 8; ++c) {
      std::string value = std::to_string(i * 8 + c);
      row += char(value.size());
      row += value;
    }
    add_header(rows, row.size(), seq++);
    rows += row;
    ++*logical_packets;
  }
  std::string out;
  std::vector<unsigned char> packed(compressBound(16384));
  uint8_t compressed_seq = 0;
  for (size_t at = 0; at < rows.size(); at += 16384) {
    const size_t chunk = std::min<size_t>(16384, rows.size() - at);
    uLongf packed_length = uLongf(packed.size());
    compress(packed.data(), &packed_length, reinterpret_cast<const Bytef *>(rows.data() + at),
             chunk);
    add_header(out, packed_length, compressed_seq++);
    out.push_back(static_cast<char>(chunk & 0xFF));
    out.push_back(static_cast<char>((chunk >> 8) & 0xFF));
    out.push_back(static_cast<char>((chunk >> 16) & 0xFF));
    out.append(reinterpret_cast<const char *>(packed.data()), packed_length);
  }
  return out;
}

// The packet layer on a buffered socket transport, as a connection reads: the seconds, the
// CPU seconds in *cpu, the allocations per packet in *allocations.
double packet_layer_seconds(const std::string &stream, bool compressed, size_t packets, double *cpu,
                            double *allocations) {
  bench::Feed feed(stream);
  VIO *vio = vio_new_socket(feed.take_client(), VIO_TYPE_TCPIP, VIO_FLAG_BUFFERED_READ);
  NET net{};
  net_init(&net, vio);
  net.compress = compressed ? 1 : 0;
  const double cpu_start = bench::thread_cpu_seconds();
  const double start = bench::seconds_now();
  uint32_t length = net_read(&net);  // the first packet grows the buffer
  quarn::alloc_failure_reset();
  size_t read = 1;
  while (read < packets && length != packet_error) {
    benchmark::DoNotOptimize(net.read_pos[0]);
    length = net_read(&net);
    ++read;
  }
  const double seconds = bench::seconds_now() - start;
  *cpu = bench::thread_cpu_seconds() - cpu_start;
  *allocations = double(quarn::alloc_count()) / double(read);
  if (length == packet_error) abort();
  net_end(&net);
  vio->vio_free(vio);
  return seconds;
}

// The compressed baseline: recv, and zlib's uncompress of each compressed packet into one
// buffer, touching nothing else.
double recv_uncompress_seconds(const std::string &stream, double *cpu) {
  bench::Feed feed(stream);
  std::vector<unsigned char> in(1 << 20), out(1 << 16);
  size_t have = 0, total = 0;
  const double cpu_start = bench::thread_cpu_seconds();
  const double start = bench::seconds_now();
  while (total < stream.size()) {
    ptrdiff_t got = pf::socket_recv(feed.client(), in.data() + have, in.size() - have);
    if (got <= 0) abort();
    have += size_t(got);
    total += size_t(got);
    size_t at = 0;
    while (have - at >= NET_COMPRESS_HEADER_SIZE) {
      const unsigned char *h = in.data() + at;
      const size_t length = h[0] | (h[1] << 8) | (h[2] << 16);
      if (have - at < NET_COMPRESS_HEADER_SIZE + length) break;
      uLongf produced = uLongf(out.size());
      if (uncompress(out.data(), &produced, h + NET_COMPRESS_HEADER_SIZE, length) != Z_OK) abort();
      benchmark::DoNotOptimize(out[0]);
      at += NET_COMPRESS_HEADER_SIZE + length;
    }
    memmove(in.data(), in.data() + at, have - at);
    have -= at;
  }
  const double seconds = bench::seconds_now() - start;
  *cpu = bench::thread_cpu_seconds() - cpu_start;
  return seconds;
}

void BM_Packets(benchmark::State &state) {
  const size_t payload = size_t(state.range(0));
  const std::string stream = plain_stream(payload);
  const size_t packets = stream.size() / (payload + NET_HEADER_SIZE);
  bench::Samples own, bare, own_cpu, bare_cpu;
  double allocations = 0, cpu = 0;
  bool bare_first = true;
  for (auto _ : state) {
    if (bare_first) bare.add(bench::bare_recv_seconds(stream, 0, &cpu)), bare_cpu.add(cpu);
    own.add(packet_layer_seconds(stream, false, packets, &cpu, &allocations));
    own_cpu.add(cpu);
    if (!bare_first) bare.add(bench::bare_recv_seconds(stream, 0, &cpu)), bare_cpu.add(cpu);
    bare_first = !bare_first;
  }
  const std::string name = payload >= 1024 ? std::to_string(payload / 1024) + " KiB packets"
                                           : std::to_string(payload) + " B packets";
  bench::report_ratio(state, name, own, bare, 0);
  bench::report_ratio(state, name + " cpu", own_cpu, bare_cpu, 0);
  state.counters["allocs"] = allocations;
}

void BM_CompressedRows(benchmark::State &state) {
  size_t packets = 0;
  const std::string stream = compressed_stream(&packets);
  bench::Samples own, bare, own_cpu, bare_cpu;
  double allocations = 0, cpu = 0;
  bool bare_first = true;
  for (auto _ : state) {
    if (bare_first) bare.add(recv_uncompress_seconds(stream, &cpu)), bare_cpu.add(cpu);
    own.add(packet_layer_seconds(stream, true, packets, &cpu, &allocations));
    own_cpu.add(cpu);
    if (!bare_first) bare.add(recv_uncompress_seconds(stream, &cpu)), bare_cpu.add(cpu);
    bare_first = !bare_first;
  }
  bench::report_ratio(state, "compressed rows", own, bare, 0);
  bench::report_ratio(state, "compressed rows cpu", own_cpu, bare_cpu, 0.85);
  state.counters["allocs"] = allocations;
}

void register_all() {
  unsigned int granted = 0;
  pf::socket_startup(2, 0, &granted);
  auto *b = benchmark::RegisterBenchmark("BM_Packets", BM_Packets);
  for (int64_t size : {1, 64, 1024, 16384, 1 << 20}) b->Arg(size);
  b->Unit(benchmark::kMillisecond)->Iterations(kRuns);
  benchmark::RegisterBenchmark("BM_CompressedRows", BM_CompressedRows)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(kRuns);
}

}  // namespace

int main(int argc, char **argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
