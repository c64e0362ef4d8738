// An in-memory transport for tests and fuzz targets: reads hand out bytes fed in beforehand,
// writes are recorded. No socket is involved, so the packet layer can be driven byte by byte.
//
//   VIO *vio = quarn::test::memory_vio_new(bytes, length);   // reads return these, then EOF
//   NET net; net_init(&net, vio); ... net_read(&net) ...
//   quarn::test::memory_vio_written(vio)                     // what the packet layer sent
//   vio->vio_free(vio);                                      // frees it like any transport
//
// The transport is of kind VIO_TYPE_TCPIP with an invalid socket (so net_clear finds nothing to
// drain). Fuzz targets, which link only the library, include memory_vio.cc directly.
#pragma once

#include <stddef.h>

#include <string>

#include "quarn.h"

namespace quarn::test {

// How a read behaves once the fed bytes are used up.
enum class MemoryVioEnd {
  kEndOfStream,  // the read returns 0, as when the peer closes
  kTimeout,      // the read fails and the transport reports a time-out
};

// A transport whose reads return data[0..length) in pieces of at most max_read bytes
// (0: as much as asked), then end as `end` says.
VIO *memory_vio_new(const void *data, size_t length, size_t max_read = 0,
                    MemoryVioEnd end = MemoryVioEnd::kEndOfStream);
// Appends bytes for later reads.
void memory_vio_feed(VIO *vio, const void *data, size_t length);
// Everything written so far.
const std::string &memory_vio_written(VIO *vio);
// Writes fail (returning all-ones) once this many bytes have been accepted; the failure is
// reported as transient when asked.
void memory_vio_fail_writes_after(VIO *vio, size_t bytes, bool transient = false);
// Number of read calls made so far, and bytes not yet read.
size_t memory_vio_read_calls(VIO *vio);
size_t memory_vio_unread(VIO *vio);

}  // namespace quarn::test
