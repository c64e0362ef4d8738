// The registry of open files: one entry per system descriptor below XO_OPEN_FILES_MAX, holding
// the file's name for messages and whether it is a file or a stream. open_files_lock guards it
// and the two counters.
#pragma once

#include <stdint.h>

namespace quarn {

enum class OpenKind : uint8_t { kNone, kFile, kStream };

// Registers descriptor under a copy of name: true on success; false when the descriptor does
// not fit the registry (EMFILE) or the copy cannot be made (ENOMEM). Counts a file.
bool register_open_file(int descriptor, const char *name, OpenKind kind);
// Clears the entry of descriptor and, when it held a file, counts the file as closed. The
// registered name is copied into name_out (512 bytes) first, for a message.
void unregister_open_file(int descriptor, char *name_out);

// RAII guard of open_files_lock; does nothing before the runtime has started (the lock does not
// exist then, and no other thread can be using the library).
class OpenFilesGuard {
 public:
  OpenFilesGuard();
  ~OpenFilesGuard();
  OpenFilesGuard(const OpenFilesGuard &) = delete;
  OpenFilesGuard &operator=(const OpenFilesGuard &) = delete;

 private:
  bool locked_;
};

}  // namespace quarn
