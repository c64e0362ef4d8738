// A fresh directory under the system's temporary directory, for tests that write files.
#pragma once

#include <filesystem>
#include <random>
#include <string>

inline std::string make_temp_dir(const char *prefix) {
  std::random_device seed;
  std::mt19937_64 random(seed());
  for (;;) {
    std::filesystem::path p = std::filesystem::temp_directory_path() /
                              (std::string(prefix) + "-" + std::to_string(random() % 1000000000u));
    std::error_code error;
    if (std::filesystem::create_directory(p, error)) return p.generic_string();
  }
}

#include <stdlib.h>

// Environment variables for one test.
inline void set_env(const char *name, const char *value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}
inline void unset_env(const char *name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}
