// Stand-in until replication routing is built: no query is routed and the probe fails with the
// error of its first step.
#include <cstring>

#include "client/client.h"

extern "C" {

enum quarn_rpl_type quarn_rpl_query_type(const char *, int) { return RPL_QUERY_ADMIN; }

xo_bool route_to_master(QUARN *handle, const char *query, uint32_t length) {
  handle->last_used_con = handle;
  return simple_command(handle, CMD_QUERY, reinterpret_cast<const unsigned char *>(query), length, 1);
}

xo_bool route_to_slave(QUARN *handle, const char *query, uint32_t length) {
  return route_to_master(handle, query, length);
}

xo_bool quarn_rpl_probe(QUARN *handle) {
  set_quarn_error(handle, CERR_PROBE_SLAVE_STATUS, quarn::kSqlstateGeneral);
  return 1;
}

}  // extern "C"
