/* libquarn public header part: a connect driven by the application's own event loop. Include
 * quarn.h instead.
 *
 * This call pair goes beyond the classic API; quarn_real_connect and the calls after a connect
 * behave as they always have. */
#ifndef QUARN_CONNECT_POLL_H
#define QUARN_CONNECT_POLL_H

#include "quarn/base.h"
#include "quarn/handle.h"
#include "quarn/nonblock.h" /* QUARN_POLL_*, quarn_get_socket */

QUARN_BEGIN_DECLS

/* Begins connecting the handle without waiting for the server: the arguments are those of
 * quarn_real_connect (null arguments and a 0 port take the options' values). Returns what the
 * connect waits for (QUARN_POLL_WRITE while the TCP connect runs, then QUARN_POLL_READ), or
 * QUARN_POLL_FAILED with the handle's error set.
 *
 * Only TCP/IP: a named pipe or shared memory (the protocol option, or the host ".") fails with
 * 2058; a unix_socket argument names a pipe and is ignored otherwise. TLS is not offered here:
 * a connect that asks for it (the TLS options, an ssl-mode of REQUIRED or above, or the verify
 * flag) fails with 2059; use quarn_real_connect for those. The host's name is resolved before
 * the call returns, and that lookup may block (an address literal never does). Option files
 * named in the options are read first, as quarn_real_connect reads them.
 *
 * Wait on the handle's socket (quarn_get_socket; fetch it again after every call, as a host with
 * several addresses gets a fresh socket for each attempt) as the return value says, then call
 * quarn_connect_poll, until it returns QUARN_POLL_OK or QUARN_POLL_FAILED. The connect time-out
 * (default 20 s, 0 for none) bounds the whole connect:
 * the first call after it has passed fails with the error quarn_real_connect gives (2003 before
 * the TCP connection is made, else 2013 naming the step), so the application's wait should end
 * in time for that call. On QUARN_POLL_OK the handle is exactly as after a successful
 * quarn_real_connect; on QUARN_POLL_FAILED it is as after a failed one (closable, or ready for
 * another connect). The handshake's own packets are small and are written at once; the initial
 * commands (QUARN_OPT_INIT_COMMAND) and the replication probe, when set, run with blocking calls
 * inside the call that finishes the connect. A handle in the middle of such a connect may be
 * closed with quarn_close at any time. */
int quarn_connect_start(QUARN *handle, const char *host, const char *user, const char *passwd,
                        const char *db, uint32_t port, const char *unix_socket,
                        uint32_t client_flag);
/* Carries the connect begun by quarn_connect_start on as far as the data at hand allows;
 * returns what it waits for next, QUARN_POLL_OK when connected, or QUARN_POLL_FAILED with the
 * error set. Without a connect in progress: QUARN_POLL_FAILED with 2014. */
int quarn_connect_poll(QUARN *handle);

QUARN_END_DECLS

#endif
