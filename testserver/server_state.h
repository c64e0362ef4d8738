// What all connections of one quarn-testd process share: the settings, the list of live
// sessions (for the process list and KILL), counters, and the shutdown request.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/ssl.h>

#include "config.h"

namespace testd {

class Catalog;

struct SessionEntry {
  uint32_t id = 0;
  int fd = -1;
  std::string user;
  std::string db;
  std::string command = "Connect";
  std::string info;
  std::chrono::steady_clock::time_point since = std::chrono::steady_clock::now();
  std::atomic<bool> killed{false};
  std::atomic<bool> query_killed{false};  // KILL QUERY: stop the running statement
};

struct ProcessRow {
  uint32_t id;
  std::string user, db, command, info;
  int64_t seconds;
};

class ServerState {
 public:
  ServerState(const ServerConfig& config, Catalog& catalog, int wake_fd, SSL_CTX* tls_context)
      : config(config), catalog(catalog), tls_context(tls_context), wake_fd_(wake_fd) {}

  const ServerConfig& config;
  Catalog& catalog;
  SSL_CTX* const tls_context;  // null: no TLS offered
  const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  std::atomic<uint64_t> questions{0};

  std::shared_ptr<SessionEntry> add_session(int fd);
  void remove_session(uint32_t id);
  void update_session(uint32_t id, const std::string* user, const std::string* db,
                      const char* command, const std::string* info);
  std::vector<ProcessRow> processes();
  size_t session_count();
  // Ends the connection with that id (shutting its socket down); false when there is none.
  bool kill(uint32_t id);
  // Asks the connection with that id to stop its running statement (query_cancel.cc).
  bool kill_query(uint32_t id);
  void request_shutdown();

 private:
  int wake_fd_;
  std::mutex mu_;
  std::map<uint32_t, std::shared_ptr<SessionEntry>> sessions_;
  uint32_t next_id_ = 1;
};

// One line on stderr, prefixed with the connection id (0 for the server itself).
void log_line(uint32_t id, const std::string& text);

}  // namespace testd
