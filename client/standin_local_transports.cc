// Stand-in until the net engineer's shared-memory and named-pipe transports land (their
// open_shared_memory and open_named_pipe replace these bodies): both report that no server
// answers on the channel, as the real ones do when none is listening.
#include "client/client.h"
#include "client/local_transports.h"

namespace quarn {

int connect_shared_memory(QUARN *handle, uint32_t) {
  set_quarn_extended_error(handle, CERR_SHM_REQUEST_EVENT_ERROR, kSqlstateGeneral,
                           CERR_TEXT(CERR_SHM_REQUEST_EVENT_ERROR), 2ul);
  return 1;
}

int connect_named_pipe(QUARN *handle, uint32_t, const char **host, const char **pipe_name) {
  const char *shown_host = *host != nullptr ? *host : ".";
  const char *shown_pipe = *pipe_name != nullptr && **pipe_name != '\0' ? *pipe_name : "Quarn";
  set_quarn_extended_error(handle, CERR_PIPE_OPEN_ERROR, kSqlstateGeneral,
                           CERR_TEXT(CERR_PIPE_OPEN_ERROR), shown_host, shown_pipe, 2ul);
  return 1;
}

}  // namespace quarn
