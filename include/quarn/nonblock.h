/* libquarn public header part: pipelined queries and the connection's socket, for programs that
 * drive connections from their own event loop. Include quarn.h instead.
 *
 * These calls go beyond the classic API; the calls above keep their behaviour on handles that
 * do not use them. */
#ifndef QUARN_NONBLOCK_H
#define QUARN_NONBLOCK_H

#include "quarn/base.h"
#include "quarn/handle.h"
#include "quarn/net.h"

QUARN_BEGIN_DECLS

/* The connection's socket, for the application's poll/epoll/select (a SOCKET on Windows);
 * XO_INVALID_SOCKET when the handle has no connection or its transport is a named pipe or
 * shared memory. The library owns it: never read, write or close it. */
xo_socket quarn_get_socket(const QUARN *handle);

/* ------------------------------------------------------------------ non-blocking calls */
#ifndef QUARN_POLL_OK
/* What a non-blocking call needs next (also in quarn/connect_poll.h). */
#define QUARN_POLL_OK 0        /* done */
#define QUARN_POLL_READ 1      /* wait until readable, then call the poll function again */
#define QUARN_POLL_WRITE 2     /* wait until writable, then call again */
#define QUARN_POLL_FAILED (-1) /* failed: quarn_errno / quarn_error / quarn_sqlstate say why */
#endif

/* Sends a query without blocking and returns what it waits for; quarn_query_poll carries it on.
 * QUARN_POLL_OK comes only when every result of the command (all result sets of a multi-result
 * command, with all their rows) is held by the library: quarn_store_result, quarn_use_result,
 * quarn_next_result, quarn_affected_rows and the other accessors then do no I/O. The reply is
 * held as it arrived (as packets) and turned into rows by quarn_store_result. Errors as for
 * quarn_real_query, given by QUARN_POLL_FAILED: 2014 while a result is pending or a
 * non-blocking query runs, 2006 without a connection, 2013 when the connection is lost.
 * Only a plain TCP/IP connection is driven without blocking; over TLS, with compression, over a
 * named pipe or shared memory, quarn_query_start runs the query as quarn_real_query does
 * (blocking) and returns QUARN_POLL_OK or QUARN_POLL_FAILED. A reply that asks for a local file
 * is answered with blocking I/O. Not in pipeline mode (2014). */
int quarn_query_start(QUARN *handle, const char *query, uint32_t length);
int quarn_query_poll(QUARN *handle);

/* ------------------------------------------------------------------ pipeline mode
 * In pipeline mode quarn_send_query queues a query without waiting for the replies of earlier
 * ones (no 2014), and quarn_read_query_result reads the oldest reply not read yet, after which
 * quarn_store_result, quarn_use_result, quarn_next_result and the accessors work as usual.
 * Every reply must be read whole (its results stored or used up, quarn_next_result until -1)
 * before the next quarn_read_query_result or quarn_send_query; both fail with 2014 otherwise.
 * A statement that fails reports its error on its own reply; the later ones still run. When
 * the connection is lost, every reply still pending fails with 2013, and quarn_send_query fails
 * with 2006 (pipeline mode never reconnects). While the socket cannot take more of a query
 * (the server is busy writing replies the program has not read yet), the library reads those
 * replies and holds them, so a long pipeline never deadlocks; this holds on TCP/IP without TLS
 * (over TLS, pipe or shared memory a query waits for the socket as in blocking mode).
 * quarn_real_query and quarn_query in pipeline mode send their query and then read the OLDEST
 * pending reply; use quarn_send_query. Commands other than queries fail with 2014 while any
 * reply is pending. Replies must not be read through another handle's routing: replication
 * routing is not applied to pipelined queries. */

/* Enters pipeline mode on a connected handle with no result pending: 0, else 1 with 2014 (a
 * result is pending) or 2006 (no connection). Entering twice is harmless. */
int quarn_pipeline_enter(QUARN *handle);
/* Leaves pipeline mode: 0, or 1 with 2014 while replies are pending (read them first). A handle
 * not in pipeline mode gives 0. */
int quarn_pipeline_exit(QUARN *handle);
/* Replies queued and not read yet by quarn_read_query_result; 0 outside pipeline mode. */
uint32_t quarn_pipeline_pending(const QUARN *handle);

QUARN_END_DECLS

#endif
