// Directory listings: names (and, when asked, status records) in an arena, entries in a
// dynamic array, sorted by name in byte order unless the caller wants the system's order.
#include <stdlib.h>
#include <string.h>

#include "platform/files.h"
#include "runtime/file.h"
#include "runtime/file_errors.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"
#include "runtime/strings.h"

namespace {

constexpr size_t kNamesBlockSize = 32768;

// The listing and the memory its entries live in, in one block.
struct Listing {
  XO_DIR dir;
  MEM_ROOT names;
  DYNAMIC_ARRAY entries;
};

int compare_entries(const void *a, const void *b) {
  return strcmp(static_cast<const FILEINFO *>(a)->name, static_cast<const FILEINFO *>(b)->name);
}

void release(Listing *listing) {
  delete_dynamic(&listing->entries);
  free_root(&listing->names, 0);
  xo_no_flags_free(listing);
}

}  // namespace

extern "C" {

XO_DIR *xo_dir(const char *path, int flags) {
  using namespace quarn;
  // An empty name is the current directory; a drive alone ("C:") means its current directory.
  char directory[XO_PATH_SIZE];
  char *end = strmake(directory, path, XO_PATH_SIZE - 2);
  if (end == directory || end[-1] == XO_DEVICE_CHAR) strmov(end, ".");

  const xo_flags alloc_flags = static_cast<xo_flags>(flags & kReportFlags);
  Listing *listing = static_cast<Listing *>(xo_malloc(sizeof(Listing), alloc_flags | XO_ZERO_FILL));
  if (listing == nullptr) return nullptr;
  init_root(&listing->names, kNamesBlockSize, 0);
  init_dynamic_array(&listing->entries, sizeof(FILEINFO), 64, 64);

  platform::DirScan scan;
  if (!platform::dir_open(&scan, directory)) {
    int code = record_file_error(platform::file_last_error());
    release(listing);
    report_file_error(flags, kReportFlags, XO_ERR_DIR, path, code);
    return nullptr;
  }
  platform::DirEntry entry;
  bool failed = false;
  while (!failed && platform::dir_next(&scan, &entry)) {
    if (entry.attributes & (platform::kAttributeHidden | platform::kAttributeSystem)) continue;
    FILEINFO info;
    info.name = strdup_root(&listing->names, entry.name);
    info.status = nullptr;
    if (info.name == nullptr) failed = true;
    if (!failed && (flags & XO_WANT_STAT)) {
      info.status =
          static_cast<XO_STAT *>(memdup_root(&listing->names, &entry.status, sizeof entry.status));
      if (info.status == nullptr) failed = true;
    }
    if (!failed && insert_dynamic(&listing->entries, &info)) failed = true;
  }
  platform::dir_close(&scan);
  if (failed) {
    int code = record_file_error(12 /* ENOMEM */);
    release(listing);
    report_file_error(flags, kReportFlags, XO_ERR_DIR, path, code);
    return nullptr;
  }
  listing->dir.dir_entry = reinterpret_cast<FILEINFO *>(listing->entries.buffer);
  listing->dir.number_of_files = listing->entries.elements;
  listing->dir.storage = listing;
  if (!(flags & XO_DONT_SORT) && listing->dir.number_of_files > 1) {
    qsort(listing->dir.dir_entry, listing->dir.number_of_files, sizeof(FILEINFO), compare_entries);
  }
  return &listing->dir;
}

void xo_dirend(XO_DIR *listing) {
  if (listing != nullptr) release(static_cast<Listing *>(listing->storage));
}
}
