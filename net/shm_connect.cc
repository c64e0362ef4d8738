// Opening the shared-memory channel: ask the server for a connection through its request
// event, read the connection number it answers with, and open that connection's buffer and
// events. Every object opened on the way is released again on failure.
#include <stdio.h>
#include <string.h>

#include "client/client.h"
#include "client/local_transports.h"
#include "client/startup.h"
#include "net/little_endian.h"
#include "net/local_transports.h"
#include "net/vio.h"
#include "platform/shm.h"

namespace pf = quarn::platform;

namespace {

const char *const kPrefixes[] = {"", "Global\\"};
// The data-stage events, in the order they are opened.
const char *const kEventSuffixes[] = {"SERVER_WROTE", "SERVER_READ", "CLIENT_WROTE", "CLIENT_READ",
                                      "CONNECTION_CLOSED"};

void shm_error(QUARN *handle, uint32_t code, uint32_t system_error) {
  set_quarn_extended_error(handle, code, quarn::kSqlstateGeneral, CERR_TEXT(code),
                           static_cast<unsigned long>(system_error));
}

}  // namespace

extern "C" unsigned char *open_shared_memory(QUARN *handle, uint32_t connect_timeout) {
  const char *base = handle->options.shared_memory_base_name;
  if (!base) base = quarn::kDefaultSharedMemoryBaseName;
  // "Global\" + base + "_" + ten digits + "_" + the longest suffix + NUL.
  size_t name_size = 7 + strlen(base) + 1 + 10 + 1 + sizeof "CONNECTION_CLOSED";
  char *name = static_cast<char *>(xo_malloc(name_size, XO_FATAL_ON_ERROR));
  if (!name) return SHM_OPEN_FAILED;

  void *request = nullptr, *answer = nullptr, *connect_map = nullptr;
  unsigned char *connect_view = nullptr;
  void *data_map = nullptr;
  unsigned char *data_view = nullptr;
  void *events[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};
  unsigned char *result = SHM_OPEN_FAILED;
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
      shm_error(handle, CERR_SHM_REQUEST_EVENT_ERROR, pf::shm_last_error());
      break;
    }
    snprintf(name, name_size, "%s%s_CONNECT_ANSWER", prefix, base);
    if (!(answer = pf::event_open(name))) {
      shm_error(handle, CERR_SHM_ANSWER_EVENT_ERROR, pf::shm_last_error());
      break;
    }
    snprintf(name, name_size, "%s%s_CONNECT_DATA", prefix, base);
    if (!(connect_map = pf::mapping_open(name))) {
      shm_error(handle, CERR_SHM_SERVER_MAP_ERROR, pf::shm_last_error());
      break;
    }
    if (!(connect_view = pf::mapping_view(connect_map, 4))) {
      shm_error(handle, CERR_SHM_SERVER_VIEW_ERROR, pf::shm_last_error());
      break;
    }
    if (!pf::event_set(request)) {
      shm_error(handle, CERR_SHM_SEND_REQUEST_ERROR, pf::shm_last_error());
      break;
    }
    uint64_t milliseconds = static_cast<uint64_t>(connect_timeout) * 1000u;
    if (pf::event_wait(answer, milliseconds > 0xFFFFFFFEu ? 0xFFFFFFFEu
                                                          : static_cast<uint32_t>(milliseconds)) != 0) {
      shm_error(handle, CERR_SHM_NO_ANSWER, pf::shm_last_error());
      break;
    }
    uint32_t number = quarn::read_le32(connect_view);
    snprintf(name, name_size, "%s%s_%u_DATA", prefix, base, number);
    if (!(data_map = pf::mapping_open(name))) {
      shm_error(handle, CERR_SHM_CLIENT_MAP_ERROR, pf::shm_last_error());
      break;
    }
    if (!(data_view = pf::mapping_view(data_map, VIO_SHM_VIEW_SIZE))) {
      shm_error(handle, CERR_SHM_CLIENT_VIEW_ERROR, pf::shm_last_error());
      break;
    }
    bool all_events = true;
    for (int i = 0; i < 5; ++i) {
      snprintf(name, name_size, "%s%s_%u_%s", prefix, base, number, kEventSuffixes[i]);
      if (!(events[i] = pf::event_open(name))) {
        set_quarn_extended_error(handle, CERR_SHM_EVENT_ERROR, quarn::kSqlstateGeneral,
                                 CERR_TEXT(CERR_SHM_EVENT_ERROR), kEventSuffixes[i],
                                 static_cast<unsigned long>(pf::shm_last_error()));
        all_events = false;
        break;
      }
    }
    if (!all_events) break;
    pf::event_set(events[1]);  // the buffer is free for the client's first block
    VIO *vio = vio_new_shared_memory(data_map, data_view, events[0], events[1], events[2],
                                     events[3], events[4]);
    if (!vio) {
      set_quarn_error(handle, CERR_OUT_OF_MEMORY, quarn::kSqlstateGeneral);
      break;
    }
    handle->net.vio = vio;
    result = data_view;
  } while (false);

  if (result == SHM_OPEN_FAILED) {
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

namespace quarn {

int connect_shared_memory(QUARN *handle, uint32_t connect_timeout) {
  return open_shared_memory(handle, connect_timeout) == SHM_OPEN_FAILED ? 1 : 0;
}

}  // namespace quarn
