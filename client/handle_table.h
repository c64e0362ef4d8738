// A process-wide table of per-handle records that the QUARN record has no field for (the
// pipeline state, a polled connect). Each record type has `next` and `handle` members. A handle
// is used by one thread at a time, so only the list needs the lock; the count lets a lookup for
// a handle that never had a record skip the lock.
#pragma once

#include <atomic>

#include "quarn.h"
#include "platform/platform.h"

namespace quarn {

template <typename Record>
class HandleTable {
 public:
  constexpr HandleTable() = default;  // constant-initialised: usable before any constructor runs
  bool empty() const { return size_.load(std::memory_order_acquire) == 0; }

  // The first record for which match(record) holds, or null.
  template <typename Match>
  Record *find_if(Match match) {
    Guard guard(*this);
    for (Record *r = head_; r != nullptr; r = r->next)
      if (match(r)) return r;
    return nullptr;
  }

  Record *find(const QUARN *handle) {
    if (empty()) return nullptr;
    return find_if([handle](const Record *r) { return r->handle == handle; });
  }

  void add(Record *record) {
    Guard guard(*this);
    record->next = head_;
    head_ = record;
    size_.fetch_add(1, std::memory_order_release);
  }

  // Takes the first record for which match(record) holds out of the table; null when none.
  template <typename Match>
  Record *take_if(Match match) {
    if (empty()) return nullptr;
    Guard guard(*this);
    for (Record **link = &head_; *link != nullptr; link = &(*link)->next) {
      if (match(*link)) {
        Record *found = *link;
        *link = found->next;
        size_.fetch_sub(1, std::memory_order_release);
        return found;
      }
    }
    return nullptr;
  }

 private:
  struct Guard {
    explicit Guard(HandleTable &table) : table_(table) {
      platform::run_once(&table.once_, init, &table);
      platform::critical_section_enter(&table.lock_);
    }
    ~Guard() { platform::critical_section_leave(&table_.lock_); }
    HandleTable &table_;
  };
  static bool init(void *table) {
    platform::critical_section_init(&static_cast<HandleTable *>(table)->lock_);
    return true;
  }

  XO_CRITICAL_SECTION lock_{};
  platform::RunOnce once_{};
  Record *head_ = nullptr;
  std::atomic<int> size_{0};
};

}  // namespace quarn
