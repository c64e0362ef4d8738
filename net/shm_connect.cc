// Opening the shared-memory channel: ask the server for a connection through its request
// event, read the connection number it answers with, and open that connection's buffer and
// events. Every object opened on the way is released again on failure.
#include <stdio.h>
#include <string.h>

#include "net/little_endian.h"
#include "net/vio.h"
#include "platform/shm.h"

namespace pf = quarn::platform;

namespace {

// Performs the client side of the shared-memory handshake and installs the resulting transport in
// the handle. open_shared_memory finds the request event under one of the prefixes, signals it,
// waits for the answer and reads a connection number, from which it builds the names of the data
// mapping and the five events. Failures after the name buffer exists leave through one clean-up
// section, with the handle's error already set. connect_shared_memory reduces the outcome to 0 or
// 1.
const char *const kPrefixes[] = {"", "Global\\"};
// The data-stage events, in the order they are opened.
const char *const kEventSuffixes[] = {"SERVER_WROTE", "SERVER_READ", "CLIENT_WROTE", "CLIENT_READ",
                                      "CONNECTION_CLOSED"};

}  // namespace

extern "C" uint32_t open_shared_memory(const char *base, uint32_t wait_ms, VIO **vio_out,
                                       uint32_t *system_error, const char **failed_event) {
  *vio_out = nullptr;
  *system_error = 0;
  *failed_event = nullptr;
  // "Global\" + base + "_" + ten digits + "_" + the longest suffix + NUL.
  size_t name_size = 7 + strlen(base) + 1 + 10 + 1 + sizeof "CONNECTION_CLOSED";
  char *name = static_cast<char *>(xo_malloc(name_size, XO_FATAL_ON_ERROR));
  if (!name) return 2008;  // CERR_OUT_OF_MEMORY

  void *request = nullptr, *answer = nullptr, *connect_map = nullptr;
  unsigned char *connect_view = nullptr;
  void *data_map = nullptr;
  unsigned char *data_view = nullptr;
  void *events[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  uint32_t result = 0;
  // The code of the first step that fails, with the system error at that moment.
  auto fail = [&](uint32_t code) {
    result = code;
    *system_error = pf::shm_last_error();
  };
  const char *prefix = "";

  for (const char *candidate : kPrefixes) {
    snprintf(name, name_size, "%s%s_CONNECT_REQUEST", candidate, base);
    request = pf::event_open(name);
    if (request) {
      prefix = candidate;
      break;
    }
  }
  do {
    if (!request) {
      fail(2038);  // CERR_SHM_REQUEST_EVENT_ERROR
      break;
    }
    snprintf(name, name_size, "%s%s_CONNECT_ANSWER", prefix, base);
    if (!(answer = pf::event_open(name))) {
      fail(2039);  // CERR_SHM_ANSWER_EVENT_ERROR
      break;
    }
    snprintf(name, name_size, "%s%s_CONNECT_DATA", prefix, base);
    if (!(connect_map = pf::mapping_open(name))) {
      fail(2040);  // CERR_SHM_SERVER_MAP_ERROR
      break;
    }
    if (!(connect_view = pf::mapping_view(connect_map, 4))) {
      fail(2041);  // CERR_SHM_SERVER_VIEW_ERROR
      break;
    }
    if (!pf::event_set(request)) {
      fail(2046);  // CERR_SHM_SEND_REQUEST_ERROR
      break;
    }
    if (pf::event_wait(answer, wait_ms > 0xFFFFFFFEu ? 0xFFFFFFFEu : wait_ms) != 0) {
      fail(2045);  // CERR_SHM_NO_ANSWER
      break;
    }
    uint32_t number = quarn::read_le32(connect_view);
    snprintf(name, name_size, "%s%s_%u_DATA", prefix, base, number);
    if (!(data_map = pf::mapping_open(name))) {
      fail(2042);  // CERR_SHM_CLIENT_MAP_ERROR
      break;
    }
    if (!(data_view = pf::mapping_view(data_map, VIO_SHM_VIEW_SIZE))) {
      fail(2043);  // CERR_SHM_CLIENT_VIEW_ERROR
      break;
    }
    bool all_events = true;
    for (int i = 0; i < 5; ++i) {
      snprintf(name, name_size, "%s%s_%u_%s", prefix, base, number, kEventSuffixes[i]);
      if (!(events[i] = pf::event_open(name))) {
        fail(2044);  // CERR_SHM_EVENT_ERROR, naming the event
        *failed_event = kEventSuffixes[i];
        all_events = false;
        break;
      }
    }
    if (!all_events) break;
    pf::event_set(events[1]);  // the buffer is free for the client's first block
    VIO *vio = vio_new_shared_memory(data_map, data_view, events[0], events[1], events[2],
                                     events[3], events[4]);
    if (!vio) {
      result = 2008;  // CERR_OUT_OF_MEMORY
      break;
    }
    *vio_out = vio;
  } while (false);

  if (result != 0) {
    for (void *event : events)
      if (event) pf::event_close(event);
    if (data_view) pf::mapping_unmap(data_view, VIO_SHM_VIEW_SIZE);
    if (data_map) pf::mapping_close(data_map);
  }
  if (connect_view) pf::mapping_unmap(connect_view, 4);
  if (connect_map) pf::mapping_close(connect_map);
  if (answer) pf::event_close(answer);
  if (request) pf::event_close(request);
  xo_no_flags_free(name);
  return result;
}
