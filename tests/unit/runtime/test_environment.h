// Helpers of the runtime tests: environment variables and a hook that records messages.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "runtime/runtime.h"

namespace runtime_test {

inline void set_env(const char *name, const char *value) {
#ifdef _WIN32
  _putenv_s(name, value != nullptr ? value : "");
#else
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
#endif
}

// Sets a variable for the lifetime of the object and restores the old value after.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    const char *old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    set_env(name, value);
  }
  ~ScopedEnv() { set_env(name_.c_str(), had_ ? old_.c_str() : nullptr); }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

struct Message {
  int number;
  std::string text;
  uint32_t flags;
};

// Replaces error_hook with a recorder while alive.
class RecordMessages {
 public:
  RecordMessages() : saved_(error_hook) {
    messages().clear();
    error_hook = record;
  }
  ~RecordMessages() { error_hook = saved_; }
  static std::vector<Message> &messages() {
    static std::vector<Message> list;
    return list;
  }

 private:
  static int record(int number, const char *text, uint32_t flags) {
    messages().push_back({number, text, flags});
    return 0;
  }
  xo_error_hook_t saved_;
};

// Forgets what xo_init read at the first start, so that the next start reads the registry and
// the environment again.
inline void forget_environment_defaults() {
  xo_no_flags_free(home_dir);
  home_dir = nullptr;
}

}  // namespace runtime_test
