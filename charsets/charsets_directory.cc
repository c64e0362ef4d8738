// Where definition files live, and the descriptor that file names are read with.
#include <atomic>
#include <string.h>

#include "charsets/registry.h"
#include "platform/system.h"
#include "runtime/path_mbcs.h"
#include "runtime/runtime.h"

namespace {

constexpr const char kHomeDirectory[] = "c:/Program Files/Quarn/Quarn Server 5.1/";
constexpr const char kShareDirectory[] = "share";
constexpr const char kCharsetsDirectory[] = "charsets/";
constexpr size_t kMaxCopied = CHARSETS_DIRECTORY_SIZE - 1;
constexpr size_t kMaxNormalised = CHARSETS_DIRECTORY_SIZE - 2;
constexpr uint32_t kCp932Number = 95;

std::atomic<CHARSET_INFO *> filesystem_charset_cache{nullptr};

// The directory of the connection whose lookups this thread is making, or null.
thread_local const char *connection_directory = nullptr;

CHARSET_INFO *compiled_by_number(uint32_t number) {
  CHARSET_INFO *found = nullptr;
  quarn::for_each_compiled_charset([&](CHARSET_INFO *cs) {
    if (cs->number == number) found = cs;
  });
  return found;
}

// Turns '/' into backslashes and ends the text with one; a multi-byte character of the file
// system's character set is copied whole, so a 0x5C byte inside it stays what it is.
void normalise_directory(char *text) {
  char copy[CHARSETS_DIRECTORY_SIZE];
  size_t length = strlen(text);
  if (length > kMaxNormalised) length = kMaxNormalised;
  memcpy(copy, text, length);
  copy[length] = '\0';
  const CHARSET_INFO *fs = filesystem_charset();
  auto valid =
      fs != nullptr && fs->charset_ops != nullptr ? fs->charset_ops->valid_mbchar_len : nullptr;
  size_t out = 0;
  bool ends_multibyte = false;
  for (size_t i = 0; i < length;) {
    uint32_t mb = 0;
    if (valid != nullptr) {
      const char *limit = copy + (i + 3 < length ? i + 3 : length);
      mb = valid(fs, copy + i, limit);
    }
    if (mb > 1) {
      memcpy(text + out, copy + i, mb);
      out += mb;
      i += mb;
      ends_multibyte = true;
      continue;
    }
    text[out++] = copy[i] == '/' ? '\\' : copy[i];
    i++;
    ends_multibyte = false;
  }
  text[out] = '\0';
  if (out > 0 && !ends_multibyte && text[out - 1] != '\\' && text[out - 1] != ':') {
    text[out++] = '\\';
    text[out] = '\0';
  }
}

// A multi-byte character of the file-system character set at p, for the runtime's file names.
size_t filesystem_mbchar_length(const char *p, const char *end) {
  const CHARSET_INFO *cs = filesystem_charset();
  if (cs == nullptr || cs->max_char_len <= 1 || p >= end) return 0;
  size_t n = cs->charset_ops->valid_mbchar_len(cs, p, end);
  return n > 1 ? n : 0;
}

// The runtime reaches the character sets only through hooks: file names ask for multi-byte
// characters, and its shut-down re-arms the registry before freeing the memory it lives in.
[[maybe_unused]] const bool runtime_hooks_installed = [] {
  quarn::set_filesystem_mbchar_length(filesystem_mbchar_length);
  quarn::set_runtime_end_hook(reset_charset_registry);
  return true;
}();

}  // namespace

extern "C" {

char *charsets_directory(char *buffer) {
  const char *directory =
      connection_directory != nullptr ? connection_directory : charset_directory;
  if (directory != nullptr) {
    size_t n = strlen(directory);
    if (n > kMaxCopied) n = kMaxCopied;
    memcpy(buffer, directory, n);
    buffer[n] = '\0';
  } else {
    buffer[0] = '\0';
    const char *parts[] = {kHomeDirectory, "/", kShareDirectory, "/", kCharsetsDirectory};
    size_t used = 0;
    for (const char *part : parts) {
      size_t n = strlen(part);
      if (used + n > kMaxCopied) n = kMaxCopied - used;
      memcpy(buffer + used, part, n);
      used += n;
    }
    buffer[used] = '\0';
  }
  normalise_directory(buffer);
  return buffer + strlen(buffer);
}

// "cp" and the system's ANSI code page: "cp932" reads file names as cp932_japanese_ci, any
// other as binary. The compiled descriptor is taken directly, so that the directory of the
// index file can be computed while the registry is being filled.
CHARSET_INFO *filesystem_charset(void) {
  CHARSET_INFO *cs = filesystem_charset_cache.load(std::memory_order_acquire);
  if (cs != nullptr) return cs;
  if (quarn::platform::ansi_code_page() == 932) cs = compiled_by_number(kCp932Number);
  if (cs == nullptr) cs = compiled_by_number(CHARSET_BINARY_NUMBER);
  filesystem_charset_cache.store(cs, std::memory_order_release);
  return cs;
}

}  // extern "C"

quarn::ConnectionCharsetDirectory::ConnectionCharsetDirectory(const char *directory)
    : saved_(connection_directory) {
  if (directory != nullptr) connection_directory = directory;
}

quarn::ConnectionCharsetDirectory::~ConnectionCharsetDirectory() { connection_directory = saved_; }
