/*
 * Builds the ordered list of option file paths from the system directories, a fixed root, the
 * program's own location and QUARN_HOME. Each directory ends in a separator before it is compared,
 * so duplicates are found as equal strings, and each yields its .ini path before its .cnf path.
 * Nothing here checks that a file exists.
 */
#include "option_files.h"

#include <stdlib.h>

#include <algorithm>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

std::string with_separator(std::string dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
  return dir;
}

// The parent of the directory that holds the program.
std::string program_parent() {
  char path[4096];
#ifdef _WIN32
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  // A result as large as the buffer means the path was cut, so the place counts as unknown.
  if (n == 0 || n >= sizeof path) return "";
  path[n] = '\0';
#else
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return "";
  path[n] = '\0';
#endif
  std::string p = path;
  size_t last = p.find_last_of("/\\");
  if (last == std::string::npos || last == 0) return "";
  // For /opt/quarn/bin/quarn this finds the slash before bin, and the result is /opt/quarn/ with
  // its last slash kept.
  size_t before = p.find_last_of("/\\", last - 1);
  if (before == std::string::npos) return "";
  return p.substr(0, before + 1);
}

}  // namespace

std::vector<std::string> option_file_list() {
  std::vector<std::string> dirs;
  auto add = [&](const std::string &d) {
    if (d.empty()) return;
    // A directory named twice is searched at its later place only, as the loader does.
    dirs.erase(std::remove(dirs.begin(), dirs.end(), d), dirs.end());
    dirs.push_back(d);
  };
#ifdef _WIN32
  char buffer[MAX_PATH + 1];
  if (GetSystemWindowsDirectoryA(buffer, sizeof buffer)) add(with_separator(buffer));
  if (GetWindowsDirectoryA(buffer, sizeof buffer)) add(with_separator(buffer));
#else
  add("/etc/");  // the library's stand-in for the Windows directories
#endif
  add("C:/");
  add(program_parent());
  if (const char *home = getenv("QUARN_HOME")) add(with_separator(home));
  std::vector<std::string> files;
  for (const std::string &d : dirs) {
    files.push_back(d + "xo.ini");
    files.push_back(d + "xo.cnf");
  }
  return files;
}
