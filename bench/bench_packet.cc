// Reading a long stream of 16 KiB packets over loopback through the packet layer, beside a bare
// recv loop reading the same bytes from the same kind of connection in the same run.
//
// A writer thread sends a pre-built stream (the packets framed once, before timing) as fast as
// the socket takes it. Each iteration times both readers on fresh connections and reports
//   packet_MBps, bare_MBps  throughput of each reader
//   ratio                   packet layer / bare loop (target: at least 0.85)
//   allocs_per_packet       library allocations per packet once the buffer has grown (target 0)
//   packet_cpu_ratio        the reader thread's CPU time per byte, bare loop / packet layer: the
//                           share of the reader's own cost, independent of how fast the writer is
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/packet.h"
#include "net/vio.h"
#include "platform/sockets.h"
#include "runtime/alloc_failure.h"

namespace {

namespace pf = quarn::platform;

constexpr size_t kPayload = 16 * 1024;
constexpr size_t kPackets = 4096;  // 64 MiB per reader and iteration

const std::string &prebuilt_stream() {
  static const std::string stream = [] {
    std::string out;
    out.reserve(kPackets * (kPayload + NET_HEADER_SIZE));
    std::string payload(kPayload, 'x');
    for (size_t i = 0; i < kPackets; ++i) {
      out.push_back(static_cast<char>(kPayload & 0xFF));
      out.push_back(static_cast<char>((kPayload >> 8) & 0xFF));
      out.push_back(static_cast<char>((kPayload >> 16) & 0xFF));
      out.push_back(static_cast<char>(i & 0xFF));
      out += payload;
    }
    return out;
  }();
  return stream;
}

// A loopback connection whose far end sends the pre-built stream and closes.
struct Feed {
  xo_socket client = XO_INVALID_SOCKET;
  std::thread writer;
  Feed() {
    xo_socket pair[2];
    if (pf::socket_loopback_pair(pair) != 0) return;
    client = pair[0];
    xo_socket server = pair[1];
    writer = std::thread([server] {
      const std::string &s = prebuilt_stream();
      size_t offset = 0;
      while (offset < s.size()) {
        ptrdiff_t sent = pf::socket_send(server, s.data() + offset, s.size() - offset);
        if (sent <= 0) break;
        offset += static_cast<size_t>(sent);
      }
      pf::socket_shutdown(server);
      pf::socket_close(server);
    });
  }
  ~Feed() {
    if (writer.joinable()) writer.join();
  }
};

// CPU time of the calling thread, in seconds.
double thread_cpu_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The baseline: recv into one buffer until the stream ends.
double bare_recv_loop(size_t *bytes_out, double *cpu_out) {
  Feed feed;
  static char buffer[VIO_READ_BUFFER_SIZE];
  size_t total = 0;
  double cpu_start = thread_cpu_seconds();
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    ptrdiff_t got = pf::socket_recv(feed.client, buffer, sizeof buffer);
    if (got <= 0) break;
    total += static_cast<size_t>(got);
  }
  double elapsed = seconds_since(start);
  *cpu_out = thread_cpu_seconds() - cpu_start;
  pf::socket_close(feed.client);
  *bytes_out = total;
  return elapsed;
}

// The packet layer on a buffered socket transport, as a connection reads.
double packet_layer(size_t *bytes_out, double *cpu_out, double *allocations_per_packet) {
  Feed feed;
  VIO *vio = vio_new_socket(feed.client, VIO_TYPE_TCPIP, VIO_FLAG_BUFFERED_READ);
  NET net{};
  net_init(&net, vio);
  size_t total = 0;
  double cpu_start = thread_cpu_seconds();
  auto start = std::chrono::steady_clock::now();
  uint32_t length = net_read(&net);  // the first packet grows the buffer
  quarn::alloc_failure_reset();
  size_t packets = 0;
  while (length != packet_error) {
    total += length + NET_HEADER_SIZE;
    benchmark::DoNotOptimize(net.read_pos[0]);
    ++packets;
    length = net_read(&net);
  }
  double elapsed = seconds_since(start);
  *cpu_out = thread_cpu_seconds() - cpu_start;
  *allocations_per_packet = packets ? static_cast<double>(quarn::alloc_count()) / packets : 0;
  vio->vio_free(vio);
  net_end(&net);
  *bytes_out = total;
  return elapsed;
}

void BM_PacketReadVersusBareRecv(benchmark::State &state) {
  unsigned int granted = 0;
  pf::socket_startup(2, 0, &granted);
  prebuilt_stream();
  double packet_seconds = 0, bare_seconds = 0, allocations = 0, packet_cpu = 0, bare_cpu = 0;
  size_t packet_bytes = 0, bare_bytes = 0;
  bool bare_first = true;
  for (auto _ : state) {
    // Alternate which reader goes first, so that neither profits from a warmer machine.
    for (int turn = 0; turn < 2; ++turn) {
      size_t bytes = 0;
      double per_packet = 0, cpu = 0;
      if ((turn == 0) == bare_first) {
        bare_seconds += bare_recv_loop(&bytes, &cpu);
        bare_cpu += cpu;
        bare_bytes += bytes;
      } else {
        packet_seconds += packet_layer(&bytes, &cpu, &per_packet);
        packet_cpu += cpu;
        packet_bytes += bytes;
        allocations += per_packet;
      }
    }
    bare_first = !bare_first;
  }
  double packet_rate = packet_bytes / packet_seconds / 1e6;
  double bare_rate = bare_bytes / bare_seconds / 1e6;
  state.counters["packet_MBps"] = packet_rate;
  state.counters["bare_MBps"] = bare_rate;
  state.counters["ratio"] = packet_rate / bare_rate;
  state.counters["packet_cpu_ratio"] = (bare_cpu / bare_bytes) / (packet_cpu / packet_bytes);
  state.counters["allocs_per_packet"] = allocations / static_cast<double>(state.iterations());
  pf::socket_cleanup();
}

BENCHMARK(BM_PacketReadVersusBareRecv)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
