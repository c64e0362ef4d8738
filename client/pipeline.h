// Pipeline mode: queries queued without waiting for earlier replies, and the replies read in
// order later. The state of a handle in pipeline mode lives in a side table of the library keyed
// by the handle, so the QUARN record keeps its published layout.
#pragma once

#include "quarn.h"

namespace quarn {

// True when some handle of the process is in pipeline mode (one atomic load: the common case,
// no pipelining at all, costs nothing more).
bool pipelines_exist();
// True when the handle is in pipeline mode.
bool in_pipeline(const QUARN *handle);

// quarn_send_query and quarn_read_query_result of a handle in pipeline mode.
int pipeline_send_query(QUARN *handle, const char *query, uint32_t length);
xo_bool pipeline_read_query_result(QUARN *handle);

// True (with 2014 set) when a command other than a query must wait: replies are still pending.
bool pipeline_refuses_command(QUARN *handle);

// Drops the handle's pipeline state (quarn_close), giving the transport its own operations back.
void pipeline_forget(QUARN *handle);

}  // namespace quarn
