// Stand-in for the runtime's host_lookup_lock and address_text_lock (runtime engineer's
// start-up code replaces this file).
#include <atomic>
#include <mutex>

#include "net/lookup_locks.h"

namespace quarn {

namespace {
std::mutex host_lookup_mutex;
std::mutex address_text_mutex;
std::atomic<bool> host_lookup_held{false};
}  // namespace

void lock_host_lookup() {
  host_lookup_mutex.lock();
  host_lookup_held = true;
}

void unlock_host_lookup() {
  host_lookup_held = false;
  host_lookup_mutex.unlock();
}

void lock_address_text() { address_text_mutex.lock(); }
void unlock_address_text() { address_text_mutex.unlock(); }
bool host_lookup_locked() { return host_lookup_held; }

}  // namespace quarn
