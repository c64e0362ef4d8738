/* libquarn public header part: replication-aware query routing; include quarn.h instead. */
#ifndef QUARN_REPLICATION_H
#define QUARN_REPLICATION_H

#include "quarn/base.h"

QUARN_BEGIN_DECLS

/* Where a query goes when routing is on. */
enum quarn_rpl_type {
  RPL_QUERY_MASTER = 0, /* changes: the master */
  RPL_QUERY_SLAVE = 1,  /* reads: the next slave of the ring */
  RPL_QUERY_ADMIN = 2   /* administration: the application's handle itself */
};

/* Routing of text queries by their first word, on or off. */
void quarn_enable_rpl_parse(QUARN *handle);
void quarn_disable_rpl_parse(QUARN *handle);
int quarn_rpl_parse_enabled(QUARN *handle);
/* Reads from the master allowed (the default) or not. */
void quarn_enable_reads_from_master(QUARN *handle);
void quarn_disable_reads_from_master(QUARN *handle);
/* Classifies a query text by its first word. */
enum quarn_rpl_type quarn_rpl_query_type(const char *query, int length);
/* Sends a query to the master, or to the next slave, and reads the reply. 0 on success. */
xo_bool quarn_master_query(QUARN *handle, const char *query, uint32_t length);
xo_bool quarn_slave_query(QUARN *handle, const char *query, uint32_t length);
/* Discovers the master and the slaves by asking the server. 0 on success. The handles it makes
 * connect on their first turn and keep the listed address and credentials when a connect
 * fails, so a server that was down is tried again on a later turn. */
xo_bool quarn_rpl_probe(QUARN *handle);

QUARN_END_DECLS

#endif
