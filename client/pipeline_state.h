// The side-table entry of a handle that pipelines or runs a non-blocking query, shared by
// pipeline.cc and nonblocking_query.cc. Only the handle's own thread touches an entry.
#pragma once

#include "quarn.h"
#include "client/reply_reader.h"

struct PipelineState {
  using ReadOperation = size_t (*)(VIO *, unsigned char *, size_t);
  using WriteOperation = size_t (*)(VIO *, const unsigned char *, size_t);
  QUARN *handle;
  VIO *vio;            // the transport whose operations are replaced, or null
  ReadOperation read;  // its own operations
  WriteOperation write;
  uint32_t pending;     // replies queued and not read yet
  bool pipeline_mode;   // quarn_pipeline_enter was called (and exit not yet)
  bool query_running;   // a non-blocking query has been started and not finished
  bool peer_closed;     // the collector saw the end of the stream or a failed read
  unsigned char *held;  // replies read ahead of their readers: [held_start, held_end)
  size_t held_start, held_end, held_capacity;
  unsigned char *out;  // the framed query being sent
  size_t out_capacity;
  size_t out_length, out_sent;  // the non-blocking query: bytes framed, bytes sent so far
  quarn::ReplyReader reply;     // the non-blocking query: how far its reply has arrived
  PipelineState *next;
};

namespace quarn {

// The handle's entry, or null.
PipelineState *pipeline_state(const QUARN *handle);
// The handle's entry, made (with its transport hooked) when it has none; null without memory.
PipelineState *pipeline_state_attach(QUARN *handle);
// Gives the handle's current transport the pipelined operations when it has not got them.
void pipeline_state_rehook(PipelineState *s);
// Frames a query command into s->out (s->out_length); false without memory.
bool pipeline_frame_query(PipelineState *s, const char *query, uint32_t length);
// Reads (the socket being non-blocking) what the server has sent so far and holds it.
void pipeline_collect(PipelineState *s);

}  // namespace quarn
