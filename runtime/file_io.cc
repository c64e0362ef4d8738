// Reading, writing, seeking and resizing open files. Interrupted calls are retried; a write to
// a full disk can wait for space (XO_WAIT_IF_FULL).
#include <string.h>

#include "platform/platform.h"
#include "runtime/file.h"
#include "runtime/file_errors.h"
#include "runtime/memory.h"
#include "runtime/runtime.h"

namespace {

constexpr uint32_t kDiskFullWaitSeconds = 60;
constexpr int kDiskFullReprintEvery = 10;
constexpr size_t kFillBlock = 4096;

// A thread without runtime state cannot be asked to stop, so a null state counts as no abort and a
// disk-full wait goes on.
bool abort_requested() {
  THREAD_STATE *state = xo_thread_state();
  return state != nullptr && state->abort_requested != 0;
}

}  // namespace

extern "C" {

// With XO_FNABP or XO_NABP the result is 0 for a complete read and XO_FILE_ERROR otherwise;
// without them it is the byte count, which may be short. Only XO_FNABP is in the reporting mask,
// so XO_NABP alone fails quietly. A count of 0 returns 0 in both modes without touching the
// descriptor.
size_t xo_read(int descriptor, unsigned char *buffer, size_t count, int flags) {
  using namespace quarn;
  const bool all_or_nothing = (flags & (XO_FNABP | XO_NABP)) != 0;
  size_t done = 0;
  while (done < count) {
    ptrdiff_t n = platform::file_read(descriptor, buffer + done, count - done);
    if (n < 0) {
      // An interrupted call moved no bytes, so the loop repeats it with the same offset and
      // remaining count.
      if (platform::file_last_error() == platform::kErrorInterrupted) continue;
      int code = record_file_error(platform::file_last_error());
      report_file_error(flags, XO_FNABP | kReportFlags, XO_ERR_READ, xo_filename(descriptor), code);
      return XO_FILE_ERROR;
    }
    done += static_cast<size_t>(n);
    // With XO_FULL_IO and a count of 100, reads of 60 and then 40 bytes add up to 100; without the
    // flag the call stops after the first 60.
    if (n == 0 || !(flags & XO_FULL_IO)) break;  // end of file, or one short read ends the call
  }
  if (!all_or_nothing) return done;
  if (done != count) {
    // The file ended early: no system error, so the thread's error code becomes 0.
    record_file_error(0);
    report_file_error(flags, XO_FNABP | kReportFlags, XO_ERR_EOF, xo_filename(descriptor), 0);
    return XO_FILE_ERROR;
  }
  return 0;
}

size_t xo_write(int descriptor, const unsigned char *buffer, size_t count, int flags) {
  using namespace quarn;
  size_t done = 0;
  int disk_full_waits = 0;
  while (done < count) {
    ptrdiff_t n = platform::file_write(descriptor, buffer + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    // A write that transfers nothing without an error can only mean that no space is left.
    int code = n == 0 ? platform::kErrorDiskFull : platform::file_last_error();
    if (code == platform::kErrorInterrupted) continue;
    if (code == platform::kErrorDiskFull && (flags & XO_WAIT_IF_FULL) && !abort_requested()) {
      record_file_error(code);
      if (disk_full_waits % kDiskFullReprintEvery == 0) {
        if (disk_full_waits == 0) {
          xo_raise_error(XO_ERR_DISK_FULL, 0, xo_filename(descriptor), code, kDiskFullWaitSeconds);
        } else {
          xo_raise_formatted_error(
              XO_ERR_DISK_FULL, "Retry in %d secs. Message reprinted in %d secs", 0,
              kDiskFullWaitSeconds, kDiskFullWaitSeconds * kDiskFullReprintEvery);
        }
      }
      ++disk_full_waits;
      platform::sleep_ms(kDiskFullWaitSeconds * 1000);
      continue;
    }
    record_file_error(code);
    report_file_error(flags, XO_FNABP | kReportFlags, XO_ERR_WRITE, xo_filename(descriptor), code);
    return XO_FILE_ERROR;
  }
  return (flags & (XO_FNABP | XO_NABP)) ? 0 : done;
}

// A failed seek is recorded but not raised, whatever the flags; the caller has to test for a
// negative result.
int64_t xo_seek(int descriptor, int64_t position, int whence, int flags) {
  (void)flags;
  int64_t at = quarn::platform::file_seek(descriptor, position, whence);
  if (at < 0) quarn::record_file_error(quarn::platform::file_last_error());
  return at;
}

// A length equal to the current size matches none of the branches and succeeds without touching
// the file. The branches only set code, so recording and reporting happen once, at the end.
int xo_chsize(int descriptor, int64_t new_length, int fill_byte, int flags) {
  using namespace quarn;
  XO_STAT status;
  int code = 0;
  // This test has to come first: the later comparisons cast to unsigned, where a negative length
  // would look huge and start a growth.
  if (new_length < 0) {
    code = platform::kErrorInvalid;
  } else if (platform::file_descriptor_stat(descriptor, &status) != 0) {
    code = platform::file_last_error();
  } else if (static_cast<uint64_t>(new_length) < status.size) {
    if (platform::file_truncate(descriptor, new_length) != 0) code = platform::file_last_error();
  } else if (static_cast<uint64_t>(new_length) > status.size) {
    // Growing: the fill byte is written up to the new length.
    if (platform::file_seek(descriptor, static_cast<int64_t>(status.size), XO_SEEK_SET) < 0) {
      code = platform::file_last_error();
    } else {
      unsigned char block[kFillBlock];
      memset(block, fill_byte, sizeof block);
      uint64_t left = static_cast<uint64_t>(new_length) - status.size;
      while (left > 0 && code == 0) {
        // Growing from 1000 to 10000 bytes leaves 9000 to fill, written as 4096, 4096 and 808.
        size_t n = left < sizeof block ? static_cast<size_t>(left) : sizeof block;
        // XO_NABP makes 0 the only successful result. The report flags are held back so that a
        // failure raises the resize error alone, not a write error as well.
        if (xo_write(descriptor, block, n, XO_NABP | (flags & XO_WAIT_IF_FULL)) != 0) {
          code = thread_error_code() != 0 ? thread_error_code() : platform::file_last_error();
        }
        left -= n;
      }
    }
  }
  if (code == 0) return 0;
  record_file_error(code);
  if (flags & kReportFlags) xo_raise_error(XO_ERR_CANT_CHSIZE, 0, code);
  return -1;
}

XO_STAT *xo_stat(const char *name, XO_STAT *record, int flags) {
  using namespace quarn;
  XO_STAT *status = record;
  if (status == nullptr) {
    status = static_cast<XO_STAT *>(
        xo_malloc(sizeof(XO_STAT), static_cast<xo_flags>(flags & kReportFlags)));
    if (status == nullptr) return nullptr;
  }
  if (platform::file_stat(name, status) != 0) {
    int code = record_file_error(platform::file_last_error());
    if (record == nullptr) xo_no_flags_free(status);
    report_file_error(flags, kReportFlags, XO_ERR_STAT, name, code);
    return nullptr;
  }
  return status;
}
}
