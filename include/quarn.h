/* libquarn: the client library of the Quarn SQL server.
 *
 * The one header an application includes. It is valid C99 and C++; every record keeps its
 * published field order, so a layout change is an ABI change. Each sub-header documents the
 * functions it declares.
 *
 * Threads. A connection handle (QUARN), its results and its statements are used by one thread
 * at a time; the library takes no lock on them, and starts no thread of its own. The first
 * quarn_init (or quarn_server_init, best called once before other threads start) starts the
 * library. Every other thread that calls the library calls quarn_thread_init first and
 * quarn_thread_end before it ends (quarn_init does the first for its caller).
 * quarn_server_end ends the library; it waits at most 5 seconds for threads still registered.
 *
 * Who frees what. The application frees what it gets: a handle with quarn_close, a result
 * (quarn_store_result, quarn_use_result, quarn_list_*, quarn_stmt_result_metadata) with
 * quarn_free_result, a statement with quarn_stmt_close, the vector of load_defaults with
 * free_defaults. Everything else belongs to the library: rows and field descriptions live until
 * their result is freed (a row of quarn_use_result until the next fetch), error texts until the
 * next call on the same handle, character-set descriptors for ever. No C runtime object (FILE *,
 * a heap block) crosses the boundary to be freed on the other side.
 *
 * Environment. Besides the calls, the library reads option files (xo.ini and xo.cnf, only when
 * asked: load_defaults, QUARN_OPT_READ_DEFAULT_FILE or _GROUP), the registry key
 * HKEY_LOCAL_MACHINE\SOFTWARE\Quarn, and the environment variables QUARN_PWD, USER,
 * QUARN_TCP_PORT, QUARN_UNIX_PORT, QUARN_HOME, QUARN_GROUP_SUFFIX, HOME, UMASK, UMASK_DIR,
 * LIBQUARN_DLLINIT, XO_BASEDIR, XO_BASEDIR_VERSION and PATH (and on Linux the stand-ins
 * QUARN_REGISTRY_FILE, QUARN_ANSI_CODE_PAGE, QUARN_PIPE_DIR). docs/reference.md describes each,
 * the option-file search order, and every client error code. */
#ifndef QUARN_H
#define QUARN_H

#include "quarn/base.h"
#include "quarn/memory.h"       /* heap wrappers, arenas, dynamic arrays, lists */
#include "quarn/runtime.h"      /* library and thread start-up, runtime errors, thread primitives */
#include "quarn/strings.h"      /* string and number helpers, message formatter */
#include "quarn/files.h"        /* file names and file access */
#include "quarn/scramble.h"     /* password scrambles and hashes */
#include "quarn/charset.h"      /* character-set descriptors and their operation tables */
#include "quarn/net.h"          /* packet layer (NET) and transports (VIO) */
#include "quarn/errors.h"       /* client error codes and messages */
#include "quarn/field_types.h"  /* column type codes and column flags */
#include "quarn/result.h"       /* column metadata and text result sets */
#include "quarn/handle.h"       /* connection handle, options, commands, administration */
#include "quarn/tls.h"          /* TLS settings of a connection */
#include "quarn/replication.h"  /* replication-aware query routing */
#include "quarn/time.h"         /* date and time values */
#include "quarn/stmt.h"         /* prepared statements */
#include "quarn/escape.h"       /* SQL string escaping and connection character set */
#include "quarn/getopt.h"       /* command-line option parser */
#include "quarn/defaults.h"     /* option files */
#include "quarn/nonblock.h"     /* pipelined queries, the connection's socket */
#include "quarn/connect_poll.h" /* a connect driven by the application's event loop */

#endif
