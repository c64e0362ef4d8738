// Accessors of values the library already holds: versions, counters and texts of the last reply.
#include <cstdlib>

#include "client/client.h"
#include "net/packet.h"

namespace {

// Returns values that the handle or the library already holds, without sending anything to the
// server, so the results are only as fresh as the last reply that filled the handle.
QUARN_PARAMETERS library_parameters = {&max_allowed_packet, &net_buffer_length, nullptr};

}  // namespace

extern "C" {

const char *quarn_get_client_info(void) { return "5.1.54"; }
unsigned long quarn_get_client_version(void) { return 50154; }

const char *quarn_get_server_info(QUARN *handle) { return handle->server_version; }
const char *quarn_get_host_info(QUARN *handle) { return handle->host_info; }
uint32_t quarn_get_proto_info(QUARN *handle) { return handle->protocol_version; }

// Packs the version text with two decimal digits each for minor and patch: "5.1.54-log" gives (5 *
// 100 + 1) * 100 + 54 = 50154, as strtoul stops at the suffix. A missing part counts as 0.
uint32_t quarn_get_server_version(QUARN *handle) {
  const char *text = handle->server_version;
  if (text == nullptr) return 0;  // not connected: no version yet
  char *end = nullptr;
  uint32_t major = static_cast<uint32_t>(strtoul(text, &end, 10));
  uint32_t minor = 0, patch = 0;
  if (*end != '\0') {
    minor = static_cast<uint32_t>(strtoul(end + 1, &end, 10));
    if (*end != '\0') patch = static_cast<uint32_t>(strtoul(end + 1, &end, 10));
  }
  return (major * 100 + minor) * 100 + patch;
}

// Read through last_used_con, because a routed query leaves its counters in the master or slave
// handle that ran it.
uint64_t quarn_affected_rows(QUARN *handle) { return handle->last_used_con->affected_rows; }
uint64_t quarn_insert_id(QUARN *handle) { return handle->last_used_con->insert_id; }
uint32_t quarn_warning_count(QUARN *handle) { return handle->warning_count; }
const char *quarn_info(QUARN *handle) { return handle->info; }
uint32_t quarn_thread_id(QUARN *handle) { return handle->thread_id; }
uint32_t quarn_thread_safe(void) { return 1; }
xo_bool quarn_embedded(void) { return 0; }
QUARN_PARAMETERS *quarn_get_parameters(void) { return &library_parameters; }
void quarn_debug(const char *) {}

}  // extern "C"
