// Win32 backend of the system interface: performance counter and system time, the C runtime's
// guards, environment, registry values, well-known directories, module name, code page, Winsock.
#include <winsock2.h>
#include <windows.h>

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "platform/system.h"

namespace quarn::platform {

namespace {

// 100-nanosecond intervals between 1601-01-01 (FILETIME) and 1970-01-01.
constexpr uint64_t kFiletimeToUnixEpoch = 116444736000000000ull;

// Any value other than kLocalMachine selects the current user's hive.
HKEY hive_handle(RegistryHive hive) {
  return hive == RegistryHive::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// The length a Get*DirectoryA call reports, or 0 when it failed or did not fit.
size_t fitted(UINT length, size_t size) { return length == 0 || length >= size ? 0 : length; }

// Deliberately empty: once it returns, the runtime function that got the bad argument fails with
// an error code, where the default handler would end the process.
void ignore_invalid_parameter(const wchar_t *, const wchar_t *, const wchar_t *, unsigned int,
                              uintptr_t) {}

}  // namespace

// Ticks per second, the divisor for differences of performance_counter. 0 means failure, so test
// it before dividing.
uint64_t performance_frequency() {
  LARGE_INTEGER frequency;
  if (!QueryPerformanceFrequency(&frequency)) return 0;
  return static_cast<uint64_t>(frequency.QuadPart);
}

uint64_t performance_counter() {
  LARGE_INTEGER counter;
  if (!QueryPerformanceCounter(&counter)) return 0;
  return static_cast<uint64_t>(counter.QuadPart);
}

uint64_t system_time_100ns() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // Moves the origin from 1601 to 1970 but keeps the unit: one second after the start of 1970
  // gives 10000000.
  return ticks - kFiletimeToUnixEpoch;
}

// The handler applies to the whole process, not just to this library. _tzset reads the TZ
// variable, so a later change to it needs another call.
void install_runtime_guards() {
  _set_invalid_parameter_handler(ignore_invalid_parameter);
  _tzset();
}

const char *env_get(const char *name) { return getenv(name); }

// Takes "NAME=value"; "NAME=" with nothing after it removes the variable.
bool env_put(char *assignment) { return _putenv(assignment) == 0; }

// Opens for reading only. key is written only on success, and the caller then owes a
// registry_close.
bool registry_open(RegistryHive hive, const char *path, RegistryKey *key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(hive_handle(hive), path, 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  *key = handle;
  return true;
}

void registry_close(RegistryKey key) {
  if (key != nullptr) RegCloseKey(static_cast<HKEY>(key));
}

// Call with index 0, 1, 2 and so on until kNoMoreItems. Both sizes are in and out, so they must be
// reset to the full buffer sizes before each call. name_size counts the terminator going in but
// not coming out: a value called "Path" needs at least 5 and returns 4.
RegistryStatus registry_enum_value(RegistryKey key, uint32_t index, char *name, uint32_t *name_size,
                                   uint32_t *type, unsigned char *data, uint32_t *data_size) {
  DWORD name_length = *name_size;
  DWORD data_length = *data_size;
  DWORD value_type = 0;
  const LONG status = RegEnumValueA(static_cast<HKEY>(key), index, name, &name_length, nullptr,
                                    &value_type, data, &data_length);
  *name_size = name_length;
  *data_size = data_length;
  *type = value_type;
  if (status == ERROR_SUCCESS) return RegistryStatus::kOk;
  if (status == ERROR_MORE_DATA) return RegistryStatus::kMoreData;
  if (status == ERROR_NO_MORE_ITEMS) return RegistryStatus::kNoMoreItems;
  return RegistryStatus::kError;
}

size_t windows_directory(char *buffer, size_t size) {
  return fitted(GetWindowsDirectoryA(buffer, static_cast<UINT>(size)), size);
}

size_t system_directory(char *buffer, size_t size) {
  return fitted(GetSystemDirectoryA(buffer, static_cast<UINT>(size)), size);
}

// Finds the shared Windows directory, which under terminal services can differ from the per-user
// one of GetWindowsDirectoryA. The function is looked up at run time; where it is absent, the
// result is derived from the system directory.
size_t system_windows_directory(char *buffer, size_t size) {
  using Getter = UINT(WINAPI *)(LPSTR, UINT);
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  auto getter = kernel != nullptr ? reinterpret_cast<Getter>(reinterpret_cast<void *>(
                                        GetProcAddress(kernel, "GetSystemWindowsDirectoryA")))
                                  : nullptr;
  if (getter != nullptr) return fitted(getter(buffer, static_cast<UINT>(size)), size);
  size_t length = system_directory(buffer, size);
  constexpr const char kSuffix[] = "\\System32";
  constexpr size_t kSuffixLength = sizeof kSuffix - 1;
  // Compared without regard to case. "C:\WINNT\System32" has 17 characters; less the 9 of the
  // suffix, "C:\WINNT" remains. A length of 0 from a failed call skips this and is returned as it
  // is.
  if (length >= kSuffixLength && _stricmp(buffer + length - kSuffixLength, kSuffix) == 0) {
    length -= kSuffixLength;
    buffer[length] = '\0';
  }
  return length;
}

// The null module means the program's executable, even when this code runs in a DLL.
size_t module_file_name(char *buffer, size_t size) {
  const DWORD length = GetModuleFileNameA(nullptr, buffer, static_cast<DWORD>(size));
  // A path that is too long is cut and reported with length equal to size, so it too gives 0.
  return length == 0 || length >= size ? 0 : length;
}

// The locale gives the page as decimal text. 1252 is used when the query fails or the number is 0,
// which locales without an ANSI page report.
uint32_t ansi_code_page() {
  char text[8];
  if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, text, sizeof text) == 0) {
    return 1252;
  }
  const unsigned long page = strtoul(text, nullptr, 10);
  return page != 0 ? static_cast<uint32_t>(page) : 1252;
}

// Judges by the registry alone, without loading or starting Winsock: one key that opens is enough.
bool network_stack_present() {
  static const char *const kKeys[] = {
      "SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters",
      "SYSTEM\\CurrentControlSet\\Services\\Winsock2\\Parameters",
      "SYSTEM\\CurrentControlSet\\Services\\Winsock\\Parameters",
  };
  for (const char *path : kKeys) {
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &handle) == ERROR_SUCCESS) {
      RegCloseKey(handle);
      return true;
    }
  }
  return false;
}

// On failure granted is left untouched, so the caller should rely on the returned code. Winsock
// counts its users, and each success needs a network_cleanup.
int network_startup(unsigned int major, unsigned int minor, unsigned int *granted) {
  WSADATA data;
  const int result = WSAStartup(MAKEWORD(major, minor), &data);
  if (result == 0 && granted != nullptr) *granted = data.wVersion;
  return result;
}

void network_cleanup() { WSACleanup(); }

unsigned int lookup_service_port(const char *service, const char *protocol) {
  const servent *entry = getservbyname(service, protocol);
  return entry != nullptr ? ntohs(static_cast<u_short>(entry->s_port)) : 0;
}

}  // namespace quarn::platform
