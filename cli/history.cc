#include "history.h"

#include <ctype.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <algorithm>

namespace {

constexpr size_t kKeptEntries =
    1000;  // the file is cut back to this many when it has twice as many

std::string upper(const std::string &s) {
  std::string u = s;
  for (char &c : u) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return u;
}

// "IDENTIFIED BY" with any white space between the words.
bool has_identified_by(const std::string &u) {
  for (size_t at = u.find("IDENTIFIED"); at != std::string::npos;
       at = u.find("IDENTIFIED", at + 1)) {
    size_t p = at + 10;
    size_t spaces = 0;
    while (p < u.size() && isspace(static_cast<unsigned char>(u[p]))) p++, spaces++;
    if (spaces && u.compare(p, 2, "BY") == 0) return true;
  }
  return false;
}

}  // namespace

bool mentions_password(const std::string &text) {
  std::string u = upper(text);
  if (has_identified_by(u)) return true;
  for (size_t at = u.find("PASSWORD"); at != std::string::npos; at = u.find("PASSWORD", at + 1)) {
    size_t p = at + 8;
    while (p < u.size() && isspace(static_cast<unsigned char>(u[p]))) p++;
    if (p < u.size() && (u[p] == '(' || u[p] == '='))
      return true;  // PASSWORD('x'), SET PASSWORD = ...
  }
  return false;
}

std::string HistoryFile::default_path() {
  if (const char *file = getenv("QUARN_HISTFILE")) return file;
  const char *home = getenv("HOME");
#ifdef _WIN32
  if (!home) home = getenv("USERPROFILE");
#endif
  if (!home || !*home) return "";
  std::string path = home;
  if (path.back() != '/' && path.back() != '\\') path += '/';
  return path + ".quarn_history";
}

bool HistoryFile::open(const std::string &path, std::vector<std::string> *entries) {
#ifdef _WIN32
  fd_ = ::_open(path.c_str(), _O_RDWR | _O_CREAT | _O_APPEND | _O_BINARY, _S_IREAD | _S_IWRITE);
#else
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // A file made earlier by something else with wider rights is narrowed as well.
  if (fd_ >= 0) fchmod(fd_, 0600);
#endif
  if (fd_ < 0) return false;
  std::string text;
  char buffer[65536];
  for (;;) {
    auto n = ::read(fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) entries->push_back(text.substr(start, end - start));
    start = end + 1;
  }
  if (entries->size() > 2 * kKeptEntries) {
    entries->erase(entries->begin(), entries->end() - kKeptEntries);
    std::string kept;
    for (const std::string &e : *entries) kept += e + "\n";
#ifdef _WIN32
    _chsize(fd_, 0);
#else
    if (ftruncate(fd_, 0) != 0) return true;
#endif
    (void)!::write(fd_, kept.data(), static_cast<unsigned>(kept.size()));
  }
  return true;
}

void HistoryFile::append(const std::string &entry) {
  if (fd_ < 0 || entry.empty() || mentions_password(entry)) return;
  std::string line = entry;
  std::replace(line.begin(), line.end(), '\n', ' ');
  line += '\n';
  (void)!::write(fd_, line.data(), static_cast<unsigned>(line.size()));
}

HistoryFile::~HistoryFile() {
  if (fd_ >= 0) ::close(fd_);
}
