// Replication-aware routing: a ring of slave handles hanging off the application's handle, a
// probe that discovers master and slaves, and the rule that sends each text query to the master
// or to the next slave by its first word.
#include <cstdlib>
#include <cstring>

#include "charsets/registry.h"
#include "client/client.h"

namespace {

// latin1's character classes and lower-case map decide what a letter is.
bool is_letter(unsigned char c) {
  // The class table is shifted by one entry against the byte value: 'A' is 65 and its class is at
  // index 66. The lower-case map has no such shift.
  return (default_charset->ctype_map[c + 1] & (CTYPE_UPPER | CTYPE_LOWER)) != 0;
}
unsigned char to_lower(unsigned char c) { return default_charset->lower_map[c]; }

char *copy_first(const char *a, const char *b, const char *c) {
  // The first pointer that is not null wins, even if its text is empty.
  const char *text = a != nullptr ? a : (b != nullptr ? b : c);
  return text != nullptr ? xo_strdup(text, 0) : nullptr;
}

// The client message of code, followed by the handle's previous message.
void prefix_error(QUARN *handle, uint32_t code) {
  char previous[NET_ERROR_MESSAGE_SIZE];
  // The old message is copied out first because the new text is written over the buffer it sits
  // in.
  memcpy(previous, handle->net.last_error, sizeof(previous));
  format_text(handle->net.last_error, NET_ERROR_MESSAGE_SIZE, "%s%s", CERR_TEXT(code), previous);
  handle->net.last_errno = code;
}

// A new, not yet connected member handle: given credentials, else the parent's.
QUARN *spawn_connection(QUARN *parent, const char *host, uint32_t port, const char *user,
                        const char *password) {
  QUARN *child = quarn_init(nullptr);
  if (child == nullptr) return nullptr;
  // The credentials go into the options because the member is connected later, by
  // quarn_real_connect calls that pass null for every one of them. They are copies, so the member
  // does not depend on the parent's strings or on a result row.
  QUARN_OPTIONS &o = child->options;
  o.user = copy_first(user, parent->user, parent->options.user);
  o.password = copy_first(password, parent->passwd, parent->options.password);
  o.port = port;
  o.host = copy_first(host, parent->host, parent->options.host);
  if (parent->db != nullptr || parent->options.db != nullptr)
    o.db = copy_first(parent->db, parent->options.db, nullptr);
  // Keeps quarn_send_query from routing again when it is called on a member.
  child->rpl_pivot = 0;
  return child;
}

// Connects a member of the ring with what its options hold. A member made by the probe keeps its
// target and credentials across a failed connect, as CAP_REMEMBER_OPTIONS keeps them for a
// handle of the application: a later turn tries the listed server again, never the defaults.
bool connect_member(QUARN *member) {
  if (member->net.vio != nullptr) return true;
  const uint32_t flags = member->rpl_pivot ? 0 : CAP_REMEMBER_OPTIONS;
  return quarn_real_connect(member, nullptr, nullptr, nullptr, nullptr, 0, nullptr, flags) !=
         nullptr;
}

uint32_t decimal(const char *text) {
  return text != nullptr ? static_cast<uint32_t>(strtoul(text, nullptr, 10)) : 0;
}

// Takes the host from column 0 and the port from column 2, hence the minimum of three columns. The
// null user and password make the master use the parent's credentials.
bool probe_master(QUARN *handle, QUARN_RES *result, QUARN_ROW row) {
  if (quarn_num_fields(result) < 3) return false;
  QUARN *master = spawn_connection(handle, row[0], decimal(row[2]), nullptr, nullptr);
  if (master == nullptr) return false;
  handle->master = master;
  return true;
}

bool probe_slaves(QUARN *handle) {
  // Connects only if there is no transport yet; the null arguments leave the connection values to
  // the options.
  if (handle->net.vio == nullptr &&
      quarn_real_connect(handle, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0) == nullptr) {
    prefix_error(handle, CERR_PROBE_MASTER_CONNECT);
    return false;
  }
  handle->reconnect = 1;
  QUARN_RES *result = nullptr;
  if (quarn_query(handle, "SHOW SLAVE HOSTS") != 0 ||
      (result = quarn_store_result(handle)) == nullptr) {
    prefix_error(handle, CERR_PROBE_SLAVE_HOSTS);
    return false;
  }
  uint32_t port_column, user_column = 0, password_column = 0;
  bool own_credentials;
  // The column count tells the two layouts apart. Both have the host in column 1. With 5 columns
  // the port is in column 2 and the handle's own credentials are used; with 7, user, password and
  // port are in columns 2, 3 and 4.
  switch (quarn_num_fields(result)) {
    case 5:
      port_column = 2;
      own_credentials = true;
      break;
    case 7:
      port_column = 4;
      user_column = 2;
      password_column = 3;
      own_credentials = false;
      break;
    default:
      quarn_free_result(result);
      return false;
  }
  while (QUARN_ROW row = quarn_fetch_row(result)) {
    QUARN *slave = spawn_connection(handle, row[1], decimal(row[port_column]),
                                    own_credentials ? handle->user : row[user_column],
                                    own_credentials ? handle->passwd : row[password_column]);
    if (slave == nullptr) {
      quarn_free_result(result);
      return false;
    }
    // Each slave is linked in directly behind the handle, so the order is reversed: rows A and B
    // give handle, B, A, and A keeps the link the handle had before.
    slave->next_slave = handle->next_slave;
    handle->next_slave = slave;
  }
  quarn_free_result(result);
  return true;
}

}  // namespace

extern "C" {

// The flag alone routes nothing: quarn_send_query also requires rpl_pivot.
void quarn_enable_rpl_parse(QUARN *handle) { handle->options.rpl_parse = 1; }
void quarn_disable_rpl_parse(QUARN *handle) { handle->options.rpl_parse = 0; }
int quarn_rpl_parse_enabled(QUARN *handle) { return handle->options.rpl_parse; }
void quarn_enable_reads_from_master(QUARN *handle) { handle->options.no_master_reads = 0; }
void quarn_disable_reads_from_master(QUARN *handle) { handle->options.no_master_reads = 1; }

enum quarn_rpl_type quarn_rpl_query_type(const char *query, int length) {
  const unsigned char *p = reinterpret_cast<const unsigned char *>(query);
  for (int i = 0; i < length; ++i) {
    if (!is_letter(p[i])) continue;
    const bool next_is_h = i + 1 < length && to_lower(p[i + 1]) == 'h';
    switch (to_lower(p[i])) {
      case 'a':
      case 'd':
      case 'i':
      case 'l':
      case 'u':
        return RPL_QUERY_MASTER;
      case 'c':
        return next_is_h ? RPL_QUERY_ADMIN : RPL_QUERY_MASTER;
      case 's':
        return next_is_h ? RPL_QUERY_ADMIN : RPL_QUERY_SLAVE;
      case 'f':
      case 'g':
      case 'r':
        return RPL_QUERY_ADMIN;
      default:
        return RPL_QUERY_SLAVE;
    }
  }
  return RPL_QUERY_MASTER;
}

xo_bool route_to_master(QUARN *handle, const char *query, uint32_t length) {
  QUARN *master = handle->master;
  if (!connect_member(master)) return 1;
  master->reconnect = 1;
  handle->last_used_con = master;
  return simple_command(master, CMD_QUERY, reinterpret_cast<const unsigned char *>(query), length,
                        1);
}

xo_bool route_to_slave(QUARN *handle, const char *query, uint32_t length) {
  QUARN *slave =
      handle->last_used_slave != nullptr ? handle->last_used_slave->next_slave : handle->next_slave;
  handle->last_used_slave = slave;
  handle->last_used_con = slave;  // the rotation moves on even when this one fails
  if (!connect_member(slave)) return 1;
  slave->reconnect = 1;
  return simple_command(slave, CMD_QUERY, reinterpret_cast<const unsigned char *>(query), length,
                        1);
}

// Sends to the master whatever the statement's first word is and whether or not parsing is
// enabled. The reply is read through the handle, which works because route_to_master has set
// last_used_con.
xo_bool quarn_master_query(QUARN *handle, const char *query, uint32_t length) {
  if (route_to_master(handle, query, length)) return 1;
  return quarn::methods_of(handle)->read_query_result(handle);
}

xo_bool quarn_slave_query(QUARN *handle, const char *query, uint32_t length) {
  if (route_to_slave(handle, query, length)) return 1;
  return quarn::methods_of(handle)->read_query_result(handle);
}

// Finds out the server's role and builds the member handles without connecting them. A status row
// with a non-empty first column means that this server is itself a slave, and the row names its
// master.
xo_bool quarn_rpl_probe(QUARN *handle) {
  QUARN_RES *result = nullptr;
  if (quarn_query(handle, "SHOW SLAVE STATUS") != 0 ||
      (result = quarn_store_result(handle)) == nullptr) {
    prefix_error(handle, CERR_PROBE_SLAVE_STATUS);
    return 1;
  }
  QUARN_ROW row = quarn_fetch_row(result);
  xo_bool failed;
  if (row != nullptr && row[0] != nullptr && row[0][0] != '\0') {
    if (!probe_master(handle, result, row)) {
      quarn_free_result(result);
      return 1;
    }
    failed = !probe_slaves(handle);
  } else {
    // With no master named, the handle is its own master, and route_to_master then uses this same
    // connection.
    handle->master = handle;
    failed = !probe_slaves(handle);
  }
  // The status rows were stored in full, so the slave query could run on the same connection while
  // they were still held. The member handles have their own copies of the texts and outlive this
  // result.
  quarn_free_result(result);
  return failed;
}

}  // extern "C"
