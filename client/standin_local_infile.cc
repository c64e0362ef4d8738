// Stand-in until the config engineer's local upload lands (client/local_infile.cc replaces it):
// the server gets an empty upload, so the connection stays in step, and the query fails.
#include "client/client.h"
#include "net/packet.h"

extern "C" xo_bool handle_local_infile(QUARN *handle, const char *) {
  static const unsigned char nothing[1] = {0};
  net_write(&handle->net, nothing, 0);
  net_flush(&handle->net);
  set_quarn_error(handle, CERR_NOT_IMPLEMENTED, quarn::kSqlstateGeneral);
  return 1;
}
