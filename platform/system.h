// Platform interface part: clocks, environment, registry values, well-known directories, the
// module file name, the ANSI code page, and the start-up of the sockets layer. Include
// platform/platform.h.
//
// Text results are written into caller buffers: the functions return the length written
// (without the NUL), or 0 when the value is missing or does not fit.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace quarn::platform {

// ---- clocks
// Frequency of the performance counter in ticks per second, 0 when the system has none.
uint64_t performance_frequency();
uint64_t performance_counter();
// The current time in 100-nanosecond units since 1970-01-01 UTC.
uint64_t system_time_100ns();
// Runtime-library set-up of start-up: a do-nothing invalid-parameter handler (so that bad
// arguments make C runtime calls fail instead of ending the process) and the time-zone settings.
void install_runtime_guards();

// ---- environment
// The value of a variable, or null. The pointer stays valid until the environment changes.
const char *env_get(const char *name);
// Adds "name=value" to the process environment; the text must stay alive (it is kept).
bool env_put(char *assignment);

// ---- registry values (the POSIX backend reads a small text file, see its header comment)
enum class RegistryHive { kLocalMachine, kCurrentUser };
using RegistryKey = void *;
enum class RegistryStatus { kOk, kMoreData, kNoMoreItems, kError };
constexpr uint32_t kRegistryString = 1;  // REG_SZ
constexpr uint32_t kRegistryDword = 4;   // REG_DWORD
// Opens a key for reading; false when it does not exist or cannot be read.
bool registry_open(RegistryHive hive, const char *path, RegistryKey *key);
void registry_close(RegistryKey key);
// The value at index: *name_size and *data_size hold the buffer sizes on entry and the lengths
// on return (the name without its NUL; string data with its NUL). kMoreData when a buffer is too
// small, kNoMoreItems past the last value.
RegistryStatus registry_enum_value(RegistryKey key, uint32_t index, char *name, uint32_t *name_size,
                                   uint32_t *type, unsigned char *data, uint32_t *data_size);

// ---- directories and files of the installation
size_t windows_directory(char *buffer, size_t size);  // GetWindowsDirectoryA; /etc
size_t system_directory(char *buffer, size_t size);   // GetSystemDirectoryA; /etc
// GetSystemWindowsDirectoryA where the system has it, else the system directory without a
// final "\System32"; /etc on POSIX.
size_t system_windows_directory(char *buffer, size_t size);
size_t module_file_name(char *buffer, size_t size);  // the running executable's path
// The system's ANSI code page (GetLocaleInfoA); on POSIX 1252 unless QUARN_ANSI_CODE_PAGE
// names another.
uint32_t ansi_code_page();

// ---- network
// Whether the system has a TCP/IP stack installed (the Tcpip or Winsock parameter keys on
// Windows; always on POSIX).
bool network_stack_present();
// Starts the sockets layer (WSAStartup) asking for version major.minor: 0 on success with the
// granted version in *granted (major in the low byte, minor in the high byte). POSIX: nothing
// to start, grants what was asked.
int network_startup(unsigned int major, unsigned int minor, unsigned int *granted);
void network_cleanup();
// The port (host order) of a service in the system's services database, or 0 when unknown.
unsigned int lookup_service_port(const char *service, const char *protocol);

}  // namespace quarn::platform
