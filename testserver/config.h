// Command-line settings of quarn-testd.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testd {

struct Account {
  std::string user;
  std::string password;
  bool old_hash_only =
      false;  // only the old hash is stored: a SHA-1 answer gets the old-scramble request
};

// Faults on demand; the same names serve the --fault flag and the FAULT control statement.
struct FaultPlan {
  int64_t close_after_bytes = -1;
  int64_t close_after_rows = -1;
  int64_t wrong_sequence_at = -1;
  int64_t stall_ms = 0;
  int64_t silent_after = -1;  // this many more replies (the greeting counts), then silence
  int64_t trickle_ms = 0;     // replies go out a byte at a time, this many ms apart
  int64_t oversized = -1;     // the next reply is one packet of this many bytes
  bool close_now = false;
  bool malformed = false;  // the next reply is a result header followed by a cut column definition
  bool any() const {
    return close_after_bytes >= 0 || close_after_rows >= 0 || wrong_sequence_at >= 0 ||
           stall_ms > 0 || silent_after >= 0 || trickle_ms > 0 || oversized >= 0 || close_now ||
           malformed;
  }
};

// Parses "name=value" (or "name"); returns false for an unknown name or a bad number.
bool parse_fault(std::string_view request, FaultPlan& faults);

// A replica this server names in SHOW SLAVE HOSTS (user and password only in the 7-column form).
struct SlaveHost {
  std::string host;
  int port = 0;
  std::string user, password;
  bool with_credentials = false;
};

struct ServerConfig {
  int port = 0;
  std::string version = "5.1.54-quarn-testd";
  int protocol_version = 10;
  uint32_t capabilities;
  int greeting_tail = 44;  // bytes kept after the NUL of the version text
  uint8_t charset = 8;     // latin1_swedish_ci
  std::vector<Account> accounts;
  std::string db_file;  // empty: the database "test" lives in memory
  std::vector<std::string> init_sql;
  std::vector<std::string> databases;  // created at start besides "test"
  uint64_t max_allowed_packet = 64ull << 20;
  FaultPlan faults;
  int64_t latency_ms = 0;  // every reply reaches the client this much later (plain TCP)
  bool verbose = false;
  bool quiet = false;
  bool exit_with_parent = false;  // end when the process that started the server ends
  bool ignore_shutdown = false;
  bool local_infile = true;  // serve LOAD DATA LOCAL INFILE
  std::vector<SlaveHost> slave_hosts;
  std::string master_host;  // non-empty: SHOW SLAVE STATUS names this master
  int master_port = 0;
  std::string pipe_name;      // also serve the named pipe of this name (a Unix-domain socket here)
  std::string shared_memory;  // also serve the shared-memory channel of this base name
  std::string port_file;      // also write "port N" here; stop once the file is removed
  bool tls = false;           // offer TLS (CAP_SSL)
  std::string tls_cert, tls_key;  // PEM files; empty: a self-signed certificate made at start
  std::string tls_cn = "localhost";
  std::string tls_client_ca;      // require a client certificate issued by this CA (PEM)
  std::string tls_ciphers;        // the server's cipher list (OpenSSL names)
  bool tls_stall = false;         // after the TLS request, never start the handshake
  std::string make_certificates;  // write the test certificates into this directory and exit
  std::string tls_write_cert;     // where to save the made certificate (for clients to trust)
  bool ipv6 = false;              // also listen on [::1], on the same port
  ServerConfig();
};

// Fills `config` from argv; on error prints a message to stderr and returns false.
bool parse_arguments(int argc, char** argv, ServerConfig& config);

const Account* find_account(const ServerConfig& config, std::string_view user);

}  // namespace testd
