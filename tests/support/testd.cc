#include "tests/support/testd.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace quarn_test {

namespace {

// Reads "port N" from the first line the server prints.
unsigned parse_port_line(const std::string& line) {
  if (line.rfind("port ", 0) != 0) return 0;
  long v = std::strtol(line.c_str() + 5, nullptr, 10);
  return v > 0 && v < 65536 ? static_cast<unsigned>(v) : 0;
}

}  // namespace

#ifndef _WIN32

TestServer::TestServer(const std::vector<std::string>& extra_args) {
  const char* binary = std::getenv("QUARN_TESTD");
  if (!binary || !*binary) {
    error_ = "QUARN_TESTD is not set";
    return;
  }
  // --exit-with-parent: a test that crashes must not leave its server running.
  std::vector<std::string> args = {binary, "--port", "0", "--quiet", "--exit-with-parent"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (::pipe(out) != 0) {
    error_ = "pipe failed";
    return;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addclose(&actions, out[1]);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, binary, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (rc != 0) {
    ::close(out[0]);
    error_ = std::string("cannot start ") + binary + ": " + std::strerror(rc);
    return;
  }
  pid_ = pid;
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
  ::close(out[0]);  // the server writes nothing more to stdout
  port_ = parse_port_line(line);
  if (!port_) {
    error_ = "quarn-testd did not report its port (got \"" + line + "\")";
    stop();
  }
}

void TestServer::stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  port_ = 0;
}

#else

namespace {

// A Linux path as wine sees it: its drive Z: is the root of the Linux file system.
std::string windows_path(const std::string& unix_path) {
  if (unix_path.empty() || unix_path[0] != '/') return unix_path;
  std::string out = "Z:" + unix_path;
  for (auto& ch : out)
    if (ch == '/') ch = '\\';
  return out;
}

// True when the file is a Windows program (it starts with "MZ"); wine runs anything else as a
// Linux program.
bool is_windows_program(const std::string& path) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char magic[2] = {};
  DWORD got = 0;
  const bool read = ReadFile(file, magic, sizeof magic, &got, nullptr) && got == sizeof magic;
  CloseHandle(file);
  return read && magic[0] == 'M' && magic[1] == 'Z';
}

}  // namespace

// Wine starts the Linux server but does not connect its stdout to a Windows pipe, and cannot
// signal it: the server writes its port into a file (--port-file) and stops once that file is
// removed.
TestServer::TestServer(const std::vector<std::string>& extra_args) {
  const char* fixed_host = std::getenv("QUARN_TESTD_HOST");
  const char* fixed_port = std::getenv("QUARN_TESTD_PORT");
  if (fixed_host && *fixed_host && fixed_port && *fixed_port) {
    host_ = fixed_host;
    port_ = parse_port_line(std::string("port ") + fixed_port);
    if (!port_) error_ = "QUARN_TESTD_PORT is not a port number";
    return;
  }
  const char* binary = std::getenv("QUARN_TESTD");
  if (!binary || !*binary) {
    error_ = "QUARN_TESTD is not set";
    return;
  }
  static long counter = 0;
  port_file_ = "/tmp/quarn-testd-" + std::to_string(GetCurrentProcessId()) + "-" +
               std::to_string(InterlockedIncrement(&counter)) + ".port";
  DeleteFileA(windows_path(port_file_).c_str());
  std::string command =
      "\"" + windows_path(binary) + "\" --port 0 --quiet --port-file \"" + port_file_ + "\"";
  for (auto& a : extra_args) command += " \"" + a + "\"";

  const bool windows_program = is_windows_program(windows_path(binary));
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::vector<char> cmd(command.begin(), command.end());
  cmd.push_back('\0');
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    error_ = "cannot start " + windows_path(binary) + " (error " + std::to_string(GetLastError()) +
             "); set QUARN_TESTD_HOST and QUARN_TESTD_PORT to use a running server";
    return;
  }
  // Wine starts a Linux program without a Windows process and does not fill in the process
  // record: its handles hold whatever was on the stack, often a live handle of ours (a socket,
  // an event of the sockets layer), so closing them closed that. Only a Windows program's record
  // is ours to close.
  if (windows_program) {
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
  }
  started_ = true;
  // Wait for the port file (the server renames it into place complete).
  std::string line;
  for (int i = 0; i < 300 && line.empty(); ++i) {
    HANDLE f = CreateFileA(windows_path(port_file_).c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
      char buf[64];
      DWORD got = 0;
      if (ReadFile(f, buf, sizeof buf - 1, &got, nullptr)) line.assign(buf, got);
      CloseHandle(f);
      break;
    }
    if (process_ && WaitForSingleObject(static_cast<HANDLE>(process_), 0) == WAIT_OBJECT_0)
      break;  // it gave up
    Sleep(50);
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  port_ = parse_port_line(line);
  if (!port_) {
    error_ = "quarn-testd did not report its port (got \"" + line + "\")";
    stop();
  }
}

namespace {

// True while something still accepts connections on the loopback port.
bool port_accepts(unsigned port) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return false;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  bool accepted = false;
  if (s != INVALID_SOCKET) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<u_short>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    accepted = connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    closesocket(s);
  }
  WSACleanup();
  return accepted;
}

}  // namespace

void TestServer::stop() {
  if (!port_file_.empty()) {
    DeleteFileA(windows_path(port_file_).c_str());
    port_file_.clear();
  }
  if (process_) {
    WaitForSingleObject(static_cast<HANDLE>(process_), 5000);
    CloseHandle(static_cast<HANDLE>(process_));
    process_ = nullptr;
  }
  if (started_) {
    // Wine cannot wait for a Linux process, so wait until the server has closed its port too:
    // a test that stops the server expects nothing to listen there any more.
    for (int i = 0; port_ && i < 100 && port_accepts(port_); i++) Sleep(50);
    started_ = false;
  }
  port_ = 0;
}

#endif

TestServer::~TestServer() { stop(); }

#ifndef _WIN32
std::string TestCertificates::client_path(const std::string& name) const {
  return server_path(name);
}
#else
std::string TestCertificates::client_path(const std::string& name) const {
  return windows_path(server_path(name));
}
#endif

const TestCertificates& TestCertificates::get() {
  static const TestCertificates certificates;
  return certificates;
}

TestCertificates::TestCertificates() {
  const char* binary = std::getenv("QUARN_TESTD");
  if (!binary || !*binary) {
    error_ = "QUARN_TESTD is not set";
    return;
  }
  dir_ = "/tmp/quarn-certs-" + std::to_string(std::random_device{}()) + "-" +
         std::to_string(std::random_device{}());
#ifndef _WIN32
  std::filesystem::create_directories(dir_);
  pid_t pid = -1;
  std::string flag = "--make-certificates";
  char* argv[] = {const_cast<char*>(binary), flag.data(), dir_.data(), nullptr};
  int status = -1;
  if (posix_spawn(&pid, binary, nullptr, nullptr, argv, environ) != 0 ||
      waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    error_ = "quarn-testd --make-certificates failed";
#else
  // Wine cannot wait for a Linux program: wait for the file it writes last.
  std::filesystem::create_directories(windows_path(dir_));
  std::string command = "\"" + windows_path(binary) + "\" --make-certificates \"" + dir_ + "\"";
  std::vector<char> cmd(command.begin(), command.end());
  cmd.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                      &pi)) {
    error_ = "cannot start " + windows_path(binary);
    return;
  }
  int waited = 0;
  while (GetFileAttributesA(client_path("ready").c_str()) == INVALID_FILE_ATTRIBUTES &&
         waited < 60000) {
    Sleep(50);
    waited += 50;
  }
  if (waited >= 60000) error_ = "quarn-testd --make-certificates wrote nothing";
#endif
}

TestCertificates::~TestCertificates() {
  std::error_code ignored;
#ifndef _WIN32
  std::filesystem::remove_all(dir_, ignored);
#else
  std::filesystem::remove_all(windows_path(dir_), ignored);
#endif
}

unsigned unused_port() {
#ifdef _WIN32
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 0), &data) != 0) return 0;
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  bool made = s != INVALID_SOCKET;
#else
  int s = socket(AF_INET, SOCK_STREAM, 0);
  bool made = s >= 0;
#endif
  unsigned port = 0;
  if (made) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
#ifdef _WIN32
    int length = sizeof addr;
#else
    socklen_t length = sizeof addr;
#endif
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
      port = ntohs(addr.sin_port);
#ifdef _WIN32
    closesocket(s);
#else
    close(s);
#endif
  }
#ifdef _WIN32
  WSACleanup();
#endif
  return port;
}

}  // namespace quarn_test
