/* libquarn: the client library of the Quarn SQL server.
 *
 * The one header an application includes. It is valid C99 and C++; every record keeps its
 * published field order, so a layout change is an ABI change. Each sub-header documents the
 * functions it declares. */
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

#endif
