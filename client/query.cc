// Queries and their replies: OK packets, local-file requests, result-set headers, and the
// calls that walk the results of a multi-result command.
#include <cstring>

#include "client/client.h"
#include "client/pipeline.h"
#include "net/packet.h"

namespace {

using quarn::net_field_length_checked;

// Reads the fields of an OK packet that follow its column count at p.
bool read_ok_packet(QUARN *h, const unsigned char *p, const unsigned char *end) {
  // p must already be past the column count. Each length read moves p forward, and a null marker
  // in place of either number makes the packet malformed.
  uint64_t affected = 0, insert_id = 0;
  bool is_null = false;
  if (!net_field_length_checked(&p, end, &affected, &is_null) || is_null ||
      !net_field_length_checked(&p, end, &insert_id, &is_null) || is_null)
    return false;
  // Fields are stored as they are decoded, so a packet cut short after this point returns false
  // with the two counts already changed.
  h->affected_rows = affected;
  h->insert_id = insert_id;
  if ((h->server_capabilities & CAP_PROTOCOL_41) != 0) {
    if (end - p < 4) return false;
    h->server_status = quarn::read_le16(p);
    h->warning_count = quarn::read_le16(p + 2);
    p += 4;
  } else if ((h->server_capabilities & CAP_TRANSACTIONS) != 0) {
    // The older form carries the status alone, so the warning count is zeroed rather than left
    // from an earlier reply. With neither capability both keep their values.
    if (end - p < 2) return false;
    h->server_status = quarn::read_le16(p);
    h->warning_count = 0;
    p += 2;
  }
  // The info text is optional. h->info points into the packet buffer instead of at a copy, so it
  // lasts only until that buffer is used again.
  if (p < end) {
    uint64_t info_length = 0;
    if (net_field_length_checked(&p, end, &info_length, &is_null) && !is_null && info_length != 0)
      h->info = reinterpret_cast<char *>(const_cast<unsigned char *>(p));
  }
  return true;
}

// Local uploads are off: the server still waits for the file, so it gets an empty one and its
// reply is read before the request is refused, which keeps the connection in step.
xo_bool refuse_local_file(QUARN *h) {
  static const unsigned char nothing[1] = {0};
  // A packet of length 0 marks the end of the file; the array only supplies a valid address.
  net_write(&h->net, nothing, 0);
  net_flush(&h->net);
  uint32_t length = cli_safe_read(h);
  if (length == packet_error && h->net.vio == nullptr) return 1;  // connection lost: keep 2013
  // A first byte of 0 is an OK packet. It is read for its status flags, and its info is dropped
  // because the request is reported as failed anyway.
  if (length != packet_error && h->net.read_pos[0] == 0) {
    const unsigned char *p = h->net.read_pos;
    read_ok_packet(h, p + 1, p + length);
    h->info = nullptr;
  }
  set_quarn_error(h, CERR_MALFORMED_PACKET, quarn::kSqlstateGeneral);
  return 1;
}

}  // namespace

extern "C" {

// Reads from last_used_con, since routing may have sent the query over another connection. Returns
// 0 both for an OK packet and for a result set; only the latter sets the status to
// QUARN_STATUS_GET_RESULT and leaves rows to be read.
xo_bool read_query_result(QUARN *handle) {
  QUARN *h = handle->last_used_con;
  uint32_t length = cli_safe_read(h);
  if (length == packet_error) return 1;
  free_old_query(h);
  for (;;) {
    const unsigned char *p = h->net.read_pos;
    const unsigned char *end = p + length;
    uint64_t columns = 0;
    bool is_null = false;
    // The leading number picks the kind of reply: the null marker is a local-file request with the
    // file name at p, 0 is an OK packet, and anything else is a column count.
    if (!net_field_length_checked(&p, end, &columns, &is_null)) {
      quarn::reply_out_of_step(h, CERR_MALFORMED_PACKET);
      return 1;
    }
    if (is_null) {
      if ((h->options.client_flag & CAP_LOCAL_FILES) == 0) return refuse_local_file(h);
      xo_bool failed = handle_local_infile(h, reinterpret_cast<const char *>(p));
      // The server answers after the upload even if it failed on this side, so that answer is
      // taken off the stream before the error is returned. After a good upload the loop parses it
      // as the real reply.
      length = cli_safe_read(h);
      if (length == packet_error || failed) return 1;
      continue;
    }
    if (columns == 0) {
      if (!read_ok_packet(h, p, end)) {
        quarn::reply_out_of_step(h, CERR_MALFORMED_PACKET);
        return 1;
      }
      return 0;
    }
    if (columns > 0xFFFFu) {  // far beyond any table; would only drive a huge allocation
      quarn::reply_out_of_step(h, CERR_MALFORMED_PACKET);
      return 1;
    }
    // This branch reads no status flags from the header, so with autocommit off a statement that
    // returns rows is taken to have opened a transaction.
    if ((h->server_status & SERVER_STATUS_AUTOCOMMIT) == 0)
      h->server_status |= SERVER_STATUS_IN_TRANSACTION;
    uint32_t n = static_cast<uint32_t>(columns);
    // Column definitions arrive as rows themselves, with 7 items each under the 4.1 protocol and 5
    // before it.
    uint32_t items = (h->server_capabilities & CAP_PROTOCOL_41) != 0 ? 7 : 5;
    QUARN_DATA *definitions = quarn::methods_of(h)->read_rows(h, nullptr, items);
    if (definitions == nullptr) return 1;
    uint32_t error = 0;
    h->fields = quarn::unpack_fields_checked(definitions, &h->field_alloc, n, 0,
                                             h->server_capabilities, &error);
    if (h->fields == nullptr) {
      quarn::report_unpack_failure(h, error);
      return 1;
    }
    // Set last, so a failure above never leaves the handle waiting for rows. Until the status is
    // ready again, quarn_next_result refuses to run.
    h->status = QUARN_STATUS_GET_RESULT;
    h->field_count = n;
    return 0;
  }
}

// Sends without reading the reply. Pipeline mode is tested first and bypasses routing; a query
// that is neither master nor slave type goes out on this handle.
int quarn_send_query(QUARN *handle, const char *query, uint32_t length) {
  if (quarn::pipelines_exist() && quarn::in_pipeline(handle))
    return quarn::pipeline_send_query(handle, query, length);
  if (handle->options.rpl_parse && handle->rpl_pivot) {
    switch (quarn_rpl_query_type(query, static_cast<int>(length))) {
      case RPL_QUERY_MASTER:
        return route_to_master(handle, query, length);
      case RPL_QUERY_SLAVE:
        return route_to_slave(handle, query, length);
      default:
        break;
    }
  }
  // An earlier routed query may have left another connection here, and the reply readers follow
  // this pointer.
  handle->last_used_con = handle;
  return simple_command(handle, CMD_QUERY, reinterpret_cast<const unsigned char *>(query), length,
                        1);
}

int quarn_real_query(QUARN *handle, const char *query, uint32_t length) {
  if (quarn_send_query(handle, query, length)) return 1;
  return quarn::methods_of(handle)->read_query_result(handle);
}

// The length ends at the first zero byte, so a query with embedded zeros must go through
// quarn_real_query.
int quarn_query(QUARN *handle, const char *query) {
  return quarn_real_query(handle, query, static_cast<uint32_t>(strlen(query)));
}

xo_bool quarn_read_query_result(QUARN *handle) {
  if (quarn::pipelines_exist() && quarn::in_pipeline(handle))
    return quarn::pipeline_read_query_result(handle);
  return quarn::methods_of(handle)->read_query_result(handle);
}

// Returns 0 when another result was read, -1 when there are no more, and a positive value on
// error.
int quarn_next_result(QUARN *handle) {
  if (handle->status != QUARN_STATUS_READY) {
    set_quarn_error(handle, CERR_COMMANDS_OUT_OF_SYNC, quarn::kSqlstateGeneral);
    return 1;
  }
  net_clear_error(handle);
  // All bits set stands for "no count yet"; an OK packet overwrites it.
  handle->affected_rows = ~uint64_t(0);
  if ((handle->last_used_con->server_status & SERVER_STATUS_MORE_RESULTS) != 0)
    return quarn::methods_of(handle)->next_result(handle);
  return -1;
}

xo_bool quarn_more_results(QUARN *handle) {
  return (handle->last_used_con->server_status & SERVER_STATUS_MORE_RESULTS) != 0 ? 1 : 0;
}

}  // extern "C"
