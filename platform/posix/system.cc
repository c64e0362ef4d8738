// POSIX backend of the system interface: clocks, environment, directories, code page, network.
// The registry stand-in lives in system_registry.cc.
//
// Mapping of the Windows notions:
// - the performance counter is CLOCK_MONOTONIC in nanoseconds (frequency 10^9);
// - the Windows directory, the system directory and the system Windows directory are all /etc;
// - the module file name is the executable's path (/proc/self/exe);
// - the ANSI code page is 1252 unless QUARN_ANSI_CODE_PAGE holds another decimal number;
// - sockets need no start-up; the TCP/IP stack is always present.
#include <netdb.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "platform/system.h"

namespace quarn::platform {

namespace {

size_t copy_text(char *buffer, size_t size, const char *text) {
  const size_t length = strlen(text);
  if (buffer == nullptr || length + 1 > size) return 0;
  memcpy(buffer, text, length + 1);
  return length;
}

constexpr const char *kWindowsDirectory = "/etc";

}  // namespace

uint64_t performance_frequency() { return 1000000000u; }

uint64_t performance_counter() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t system_time_100ns() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint64_t>(now.tv_sec) * 10000000u + static_cast<uint64_t>(now.tv_nsec) / 100;
}

void install_runtime_guards() { tzset(); }

const char *env_get(const char *name) { return getenv(name); }

bool env_put(char *assignment) { return putenv(assignment) == 0; }

size_t windows_directory(char *buffer, size_t size) {
  return copy_text(buffer, size, kWindowsDirectory);
}

size_t system_directory(char *buffer, size_t size) {
  return copy_text(buffer, size, kWindowsDirectory);
}

size_t system_windows_directory(char *buffer, size_t size) {
  return copy_text(buffer, size, kWindowsDirectory);
}

size_t module_file_name(char *buffer, size_t size) {
  if (buffer == nullptr || size < 2) return 0;
  const ssize_t length = readlink("/proc/self/exe", buffer, size - 1);
  if (length <= 0 || static_cast<size_t>(length) >= size - 1) return 0;  // missing or cut off
  buffer[length] = '\0';
  return static_cast<size_t>(length);
}

uint32_t ansi_code_page() {
  const char *text = getenv("QUARN_ANSI_CODE_PAGE");
  if (text != nullptr) {
    char *end = nullptr;
    const unsigned long page = strtoul(text, &end, 10);
    if (end != text && *end == '\0' && page > 0 && page <= 65535)
      return static_cast<uint32_t>(page);
  }
  return 1252;
}

bool network_stack_present() { return true; }

int network_startup(unsigned int major, unsigned int minor, unsigned int *granted) {
  if (granted != nullptr) *granted = (major & 0xFF) | ((minor & 0xFF) << 8);
  return 0;
}

void network_cleanup() {}

unsigned int lookup_service_port(const char *service, const char *protocol) {
  servent entry;
  servent *found = nullptr;
  char scratch[1024];
  if (getservbyname_r(service, protocol, &entry, scratch, sizeof scratch, &found) != 0 ||
      found == nullptr) {
    return 0;
  }
  return ntohs(static_cast<uint16_t>(found->s_port));
}

}  // namespace quarn::platform
