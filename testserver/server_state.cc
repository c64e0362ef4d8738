#include "server_state.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

namespace testd {

std::shared_ptr<SessionEntry> ServerState::add_session(int fd) {
  auto e = std::make_shared<SessionEntry>();
  std::lock_guard lock(mu_);
  // Ids are handed out under the lock and start at 1, which leaves 0 for the server's own log
  // lines.
  e->id = next_id_++;
  e->fd = fd;
  sessions_[e->id] = e;
  return e;
}

void ServerState::remove_session(uint32_t id) {
  std::lock_guard lock(mu_);
  sessions_.erase(id);
}

void ServerState::update_session(uint32_t id, const std::string* user, const std::string* db,
                                 const char* command, const std::string* info) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  auto& e = *it->second;
  if (user) e.user = *user;
  if (db) e.db = *db;
  if (command) {
    e.command = command;
    e.since = std::chrono::steady_clock::now();
  }
  if (info) e.info = *info;
}

std::vector<ProcessRow> ServerState::processes() {
  std::lock_guard lock(mu_);
  std::vector<ProcessRow> rows;
  auto now = std::chrono::steady_clock::now();
  for (auto& [id, e] : sessions_) {
    rows.push_back({id, e->user, e->db, e->command, e->info,
                    std::chrono::duration_cast<std::chrono::seconds>(now - e->since).count()});
  }
  return rows;
}

size_t ServerState::session_count() {
  std::lock_guard lock(mu_);
  return sessions_.size();
}

bool ServerState::kill(uint32_t id) {
  std::lock_guard lock(mu_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return false;
  // The flag is set before the shutdown, so a session woken from its read already finds it.
  // Sessions without a socket have fd -1 and depend on the flag alone.
  it->second->killed = true;
  if (it->second->fd >= 0) ::shutdown(it->second->fd, SHUT_RDWR);
  return true;
}

void ServerState::request_shutdown() {
  char b = 's';
  ssize_t r = ::write(wake_fd_, &b, 1);
  (void)r;
}

void log_line(uint32_t id, const std::string& text) {
  // The line is built first and written with one call, so lines from different threads do not mix.
  std::string line = "quarn-testd[" + std::to_string(id) + "] " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace testd
