// A slow link between the server and one client: every byte the server sends reaches the
// client a fixed time after the server wrote it, while the server goes on reading and running
// the next commands, as a long network path would behave. Only plain sockets get it (TLS writes
// straight to the socket).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace testd {

class DelayedLink {
 public:
  // Sends through its own duplicate of fd, so that the session may close its descriptor while
  // bytes are still on their way.
  DelayedLink(int fd, int64_t latency_ms);
  ~DelayedLink();  // delivers what is queued, then closes its descriptor
  DelayedLink(const DelayedLink&) = delete;
  DelayedLink& operator=(const DelayedLink&) = delete;

  // Queues the bytes for delivery; n, or -1 once a delivery has failed.
  long send(const char* data, size_t n);
  // Waits until every queued byte has been delivered (or delivery failed).
  void drain();

 private:
  using Clock = std::chrono::steady_clock;
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  void deliver();

  int fd_;
  std::chrono::milliseconds latency_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<Chunk> queue_;
  bool sending_ = false;  // a chunk has been taken off the queue and is being written
  bool stop_ = false;
  bool failed_ = false;
  std::thread thread_;
};

}  // namespace testd
