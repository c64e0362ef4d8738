/*
 * Queues outgoing bytes with a due time and lets one worker thread write them to the socket in
 * order. send() stamps and appends, deliver() waits for the front chunk's time and writes it, and
 * drain() waits for that work to end. The queue and the flags are shared under mu_.
 */
#include "link_latency.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace testd {

DelayedLink::DelayedLink(int fd, int64_t latency_ms)
    : fd_(::dup(fd)), latency_(latency_ms), thread_([this] { deliver(); }) {}

DelayedLink::~DelayedLink() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
  if (fd_ >= 0) ::close(fd_);
}

long DelayedLink::send(const char* data, size_t n) {
  std::lock_guard lock(mu_);
  if (failed_ || fd_ < 0) return -1;
  queue_.push_back({Clock::now() + latency_, std::string(data, n)});
  changed_.notify_all();
  return static_cast<long>(n);
}

void DelayedLink::drain() {
  std::unique_lock lock(mu_);
  changed_.wait(lock, [this] { return (queue_.empty() && !sending_) || failed_; });
}

void DelayedLink::deliver() {
  std::unique_lock lock(mu_);
  while (true) {
    if (queue_.empty()) {
      // stop_ counts only once the queue is empty, so the destructor's join() lasts until queued
      // chunks have gone out at their due times.
      if (stop_) return;
      changed_.wait(lock);
      continue;
    }
    auto due = queue_.front().due;
    if (Clock::now() < due) {
      changed_.wait_until(lock, due);
      continue;
    }
    std::string bytes = std::move(queue_.front().bytes);
    queue_.pop_front();
    sending_ = true;
    // Unlocked so that send() can queue during the write.
    lock.unlock();
    // A write that blocks is the client not reading: the delay of later bytes stays as it was.
    const char* p = bytes.data();
    size_t left = bytes.size();
    bool ok = true;
    while (left > 0) {
      ssize_t r = ::send(fd_, p, left, MSG_NOSIGNAL);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        ok = false;
        break;
      }
      p += r;
      left -= static_cast<size_t>(r);
    }
    lock.lock();
    sending_ = false;
    if (!ok) {
      failed_ = true;
      queue_.clear();
    }
    changed_.notify_all();
  }
}

}  // namespace testd
