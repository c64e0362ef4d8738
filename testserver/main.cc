// quarn-testd: the test server. Listens on loopback only, one thread per connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "config.h"
#include "server_state.h"
#include "session.h"
#include "shared_memory.h"
#include "sql_engine.h"
#include "sql_text.h"
#include "test_certificates.h"
#include "tls_context.h"

namespace {

// Global because a signal handler takes no context argument. serve() fills it in and polls the
// read end.
int wake_pipe[2] = {-1, -1};

// Does no more than write one byte, since write() may be called from a signal handler and most
// other functions may not.
void on_signal(int) {
  char b = 't';
  ssize_t r = ::write(wake_pipe[1], &b, 1);
  (void)r;
}

// Runs a start-up script in the database "test"; CREATE DATABASE and USE are understood.
bool run_init_script(testd::Catalog& catalog, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "quarn-testd: cannot read " << path << "\n";
    return false;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  std::string current = "test";
  sqlite3* db = nullptr;
  // Closes the previous handle first, so one connection is open at a time and later statements run
  // in the newly chosen database.
  auto open = [&](const std::string& name) {
    if (db) sqlite3_close_v2(db);
    sqlite3_open_v2(catalog.uri(name).c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
  };
  open(current);
  for (auto stmt : testd::split_statements(text)) {
    auto words = testd::leading_words(stmt, 6);
    if (words.size() >= 3 && words[0] == "CREATE" &&
        (words[1] == "DATABASE" || words[1] == "SCHEMA")) {
      std::string name = words.back();
      auto toks = testd::tokenize(stmt);
      // The last token that is neither space nor comment is taken as the name, so CREATE DATABASE
      // IF NOT EXISTS shop yields shop. The backward walk also gets past a trailing comment.
      for (auto it = toks.rbegin(); it != toks.rend(); ++it)
        if (it->kind != testd::Token::space && it->kind != testd::Token::comment) {
          name = testd::unquote(it->text);
          break;
        }
      catalog.create_database(name);
      continue;
    }
    if (words.size() >= 2 && words[0] == "USE") {
      auto toks = testd::tokenize(stmt);
      std::string name;
      for (auto it = toks.rbegin(); it != toks.rend(); ++it)
        if (it->kind != testd::Token::space && it->kind != testd::Token::comment) {
          name = testd::unquote(it->text);
          break;
        }
      // USE does not create a database: it must come from the configuration or from an earlier
      // CREATE DATABASE.
      if (!catalog.has_database(name)) {
        std::cerr << "quarn-testd: " << path << ": unknown database " << name << "\n";
        return false;
      }
      current = name;
      open(current);
      continue;
    }
    std::string sql = testd::rewrite_for_sqlite(stmt);
    char* err = nullptr;
    // The first failing statement ends the script, and serve() then gives up the start.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::cerr << "quarn-testd: " << path << ": " << (err ? err : "error") << " in: " << sql
                << "\n";
      // The message was allocated by SQLite and has to go back through sqlite3_free(), which
      // accepts null.
      sqlite3_free(err);
      sqlite3_close_v2(db);
      return false;
    }
  }
  sqlite3_close_v2(db);
  return true;
}

// A starter waiting for the port file learns at once that the server gave up.
void report_failure_in_port_file(int argc, char** argv, const char* why) {
  // Scans argv itself, because the parsed configuration is local to serve() and parsing may be the
  // very step that failed.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--port-file") != 0) continue;
    std::string tmp = std::string(argv[i + 1]) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
      std::fprintf(f, "error %s\n", why);
      std::fclose(f);
      // The rename puts the complete line in place in one step, so a waiting reader cannot catch a
      // partly written file.
      std::rename(tmp.c_str(), argv[i + 1]);
    }
  }
}

int serve(int argc, char** argv);

// Where the library looks for the named pipe NAME on this system: a Unix-domain socket
// <dir>/quarn-pipe-NAME, <dir> being $QUARN_PIPE_DIR, else $XDG_RUNTIME_DIR, else /tmp.
std::string pipe_socket_path(const std::string& name) {
  const char* dir = std::getenv("QUARN_PIPE_DIR");
  // A variable that is set but empty counts as unset and falls through to the next choice.
  if (!dir || !*dir) dir = std::getenv("XDG_RUNTIME_DIR");
  if (!dir || !*dir) dir = "/tmp";
  return std::string(dir) + "/quarn-pipe-" + name;
}

}  // namespace

int main(int argc, char** argv) {
  int rc = serve(argc, argv);
  // A nonzero result can only come from start-up: once the accept loop is reached, serve() leaves
  // through _Exit(0).
  if (rc != 0)
    report_failure_in_port_file(argc, argv, "quarn-testd could not start (see its stderr)");
  return rc;
}

namespace {

int serve(int argc, char** argv) {
  testd::ServerConfig config;
  if (!testd::parse_arguments(argc, argv, config)) return 2;
  // In this mode the program writes the certificates and ends without opening any socket.
  if (!config.make_certificates.empty()) {
    std::string error;
    if (testd::write_test_certificates(config.make_certificates, error)) return 0;
    std::cerr << "quarn-testd: " << error << "\n";
    return 1;
  }
#if defined(__linux__)
  // A test that crashes never stops its server, which would then hold the test runner's
  // output pipe open (and the runner waiting) until killed.
  if (config.exit_with_parent) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after the prctl() call. Checking afterwards
    // catches one that died before it, when the process has been handed to process 1; the other
    // order would leave a gap.
    if (getppid() == 1) return 0;  // the parent is already gone
  }
#endif

  // The pipe must exist before the handlers are installed, because on_signal() writes to it.
  if (::pipe(wake_pipe) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // Writing to a connection the peer has closed then fails with EPIPE instead of ending the whole
  // process.
  signal(SIGPIPE, SIG_IGN);

  testd::Catalog catalog(config.db_file);
  // Created before the scripts run, so that a script can USE them.
  for (auto& name : config.databases) catalog.create_database(name);
  for (auto& script : config.init_sql)
    if (!run_init_script(catalog, script)) return 1;

  SSL_CTX* tls_context = nullptr;
  if (config.tls) {
    std::string error;
    tls_context = testd::make_tls_context(config, error);
    if (!tls_context) {
      std::cerr << "quarn-testd: " << error << "\n";
      return 1;
    }
  }
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, never beyond
  // Port 0 lets the kernel choose a free port; getsockname() below finds out which.
  addr.sin_port = htons(static_cast<uint16_t>(config.port));
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, 128) != 0) {
    std::cerr << "quarn-testd: cannot listen on 127.0.0.1:" << config.port << ": "
              << std::strerror(errno) << "\n";
    return 1;
  }
  int pipe_listener = -1;
  std::string pipe_path;
  if (!config.pipe_name.empty()) {
    pipe_path = pipe_socket_path(config.pipe_name);
    sockaddr_un un{};
    un.sun_family = AF_UNIX;
    // Equality is refused too, because sun_path must also hold the terminating zero that the
    // memcpy() below copies.
    if (pipe_path.size() >= sizeof un.sun_path) {
      std::cerr << "quarn-testd: pipe path too long: " << pipe_path << "\n";
      return 1;
    }
    std::memcpy(un.sun_path, pipe_path.c_str(), pipe_path.size() + 1);
    ::unlink(pipe_path.c_str());
    // The old path had to be unlinked first: bind() fails with EADDRINUSE if a socket file left by
    // an earlier run is still there.
    pipe_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(pipe_listener, reinterpret_cast<sockaddr*>(&un), sizeof un) != 0 ||
        ::listen(pipe_listener, 128) != 0) {
      std::cerr << "quarn-testd: cannot listen on " << pipe_path << ": " << std::strerror(errno)
                << "\n";
      return 1;
    }
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  // From here on config.port is the real port, which the IPv6 listener, the printed line and the
  // port file all depend on.
  config.port = ntohs(addr.sin_port);
  int v6_listener = -1;
  if (config.ipv6) {
    // The same port on the IPv6 loopback, for clients that connect to "::1".
    v6_listener = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::setsockopt(v6_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(v6_listener, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    sockaddr_in6 addr6{};
    addr6.sin6_family = AF_INET6;
    addr6.sin6_addr = in6addr_loopback;
    addr6.sin6_port = htons(static_cast<uint16_t>(config.port));
    if (v6_listener < 0 ||
        ::bind(v6_listener, reinterpret_cast<sockaddr*>(&addr6), sizeof addr6) != 0 ||
        ::listen(v6_listener, 128) != 0) {
      std::cerr << "quarn-testd: cannot listen on [::1]:" << config.port << ": "
                << std::strerror(errno) << "\n";
      return 1;
    }
  }
  // Printed only after listen() has succeeded, so a client that reads the port can connect at
  // once, even before the accept loop runs. The flush matters because stdout is fully buffered
  // when it is a pipe.
  std::printf("port %d\n", config.port);
  std::fflush(stdout);
  if (!config.port_file.empty()) {
    // Written beside, then renamed, so that a reader never sees half a line.
    std::string tmp = config.port_file + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    // fclose() is checked as well, since buffered output may fail only when it is written out
    // there.
    if (!f || std::fprintf(f, "port %d\n", config.port) < 0 || std::fclose(f) != 0 ||
        std::rename(tmp.c_str(), config.port_file.c_str()) != 0) {
      std::cerr << "quarn-testd: cannot write " << config.port_file << "\n";
      return 1;
    }
  }

  // The state gets the write end of the wake pipe; a byte written there ends the loop below, just
  // as a signal does.
  testd::ServerState state(config, catalog, wake_pipe[1], tls_context);
  if (!config.shared_memory.empty() &&
      !testd::start_shared_memory_listener(state, config.shared_memory)) {
    std::cerr << "quarn-testd: cannot make the shared-memory objects of " << config.shared_memory
              << "\n";
    return 1;
  }
  if (!config.quiet) testd::log_line(0, "listening on 127.0.0.1:" + std::to_string(config.port));

  while (true) {
    pollfd fds[4] = {{listener, POLLIN, 0},
                     {wake_pipe[0], POLLIN, 0},
                     {pipe_listener, POLLIN, 0},
                     {v6_listener, POLLIN, 0}};
    // Removing a file wakes no descriptor, so with a port file the loop looks every 200 ms.
    // Without one it sleeps until there is an event.
    int r = ::poll(fds, 4, config.port_file.empty() ? -1 : 200);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) break;
    // The starter removes the port file to stop the server (it may not be able to signal it).
    if (!config.port_file.empty() && ::access(config.port_file.c_str(), F_OK) != 0) break;
    // The byte is not read, as the first event on the pipe already ends the loop.
    if (fds[1].revents) break;
    // Index 1 is the wake pipe and is left out.
    for (int k : {0, 2, 3}) {
      if (fds[k].fd < 0) continue;  // poll skips negative descriptors
      if (!(fds[k].revents & POLLIN)) continue;
      int fd = ::accept4(fds[k].fd, nullptr, nullptr, SOCK_CLOEXEC);
      // A failed accept, for example when the client has already gone, costs only that connection.
      if (fd < 0) continue;
      // Index 2 is the Unix-domain listener, whose sockets have no TCP options.
      if (k != 2) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      // fd is copied because each round has its own. state is captured by reference, which holds
      // for a detached thread because serve() never returns past this point and so never destroys
      // it.
      std::thread([&state, fd] {
        // An exception leaving a thread function would call std::terminate() and take down every
        // other connection.
        try {
          testd::Session session(state, fd);
          session.run();
        } catch (const std::exception& e) {
          testd::log_line(0, std::string("connection ended by an internal error: ") + e.what());
        }
      }).detach();
    }
  }
  if (!config.quiet) testd::log_line(0, "stopping");
  // _Exit() flushes no stdio buffers, so it is done by hand.
  std::fflush(stderr);
  ::close(listener);
  if (v6_listener >= 0) ::close(v6_listener);
  // _Exit() runs no destructors either, so whatever outlives the process by name is removed here:
  // port file, socket file and shared-memory objects.
  if (!config.port_file.empty()) ::unlink(config.port_file.c_str());
  if (!pipe_path.empty()) ::unlink(pipe_path.c_str());
  if (!config.shared_memory.empty()) testd::remove_shared_memory_objects(config.shared_memory);
  // Connections may still be running on their threads: leave without unwinding them.
  std::_Exit(0);
}

}  // namespace
