#include "runtime/file_registry.h"

#include <string.h>

#include "runtime/file.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

struct OpenFile {
  char *name;
  quarn::OpenKind kind;
};

OpenFile open_files[XO_OPEN_FILES_MAX];

}  // namespace

extern "C" {

uint32_t xo_file_opened = 0;
uint32_t xo_stream_opened = 0;

const char *xo_filename(int descriptor) {
  if (descriptor < 0 || descriptor >= XO_OPEN_FILES_MAX) return "UNKNOWN";
  const OpenFile &entry = open_files[descriptor];
  return entry.kind != quarn::OpenKind::kNone && entry.name != nullptr ? entry.name : "UNOPENED";
}
}

namespace quarn {

// The decision is kept in locked_, so the destructor releases exactly what was taken even if
// xo_init_done changes in between.
OpenFilesGuard::OpenFilesGuard() : locked_(xo_init_done != 0) {
  if (locked_) platform::critical_section_enter(&open_files_lock);
}

OpenFilesGuard::~OpenFilesGuard() {
  if (locked_) platform::critical_section_leave(&open_files_lock);
}

bool register_open_file(int descriptor, const char *name, OpenKind kind) {
  if (descriptor < 0 || descriptor >= XO_OPEN_FILES_MAX) return false;
  // Copying before the lock is taken keeps the allocation outside it, and a failed copy leaves the
  // old entry intact.
  char *copy = xo_strdup(name, 0);
  if (copy == nullptr) return false;
  OpenFilesGuard guard;
  OpenFile &entry = open_files[descriptor];
  xo_no_flags_free(entry.name);  // a stale entry of a descriptor closed behind our back
  if (entry.kind == OpenKind::kFile && xo_file_opened > 0) --xo_file_opened;
  entry.name = copy;
  entry.kind = kind;
  if (kind == OpenKind::kFile) ++xo_file_opened;
  return true;
}

void unregister_open_file(int descriptor, char *name_out) {
  OpenFilesGuard guard;
  // This runs before the range check and before the name is freed, so name_out is filled in every
  // case, with "UNKNOWN" for a descriptor out of range.
  strmake(name_out, xo_filename(descriptor), XO_PATH_SIZE - 1);
  if (descriptor < 0 || descriptor >= XO_OPEN_FILES_MAX) return;
  OpenFile &entry = open_files[descriptor];
  if (entry.kind == OpenKind::kFile && xo_file_opened > 0) --xo_file_opened;
  xo_no_flags_free(entry.name);
  entry.name = nullptr;
  entry.kind = OpenKind::kNone;
}

}  // namespace quarn
