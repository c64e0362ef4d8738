// What each TLS back end (OpenSSL, the Windows system TLS, or none) provides to the TLS-neutral
// transport, connector and certificate-check code. cmake builds exactly one back end file.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "net/tls.h"

namespace quarn::tls_backend {

// A client context from the settings, or null with the set-up error code in *error_out (and
// the reason printed to standard error for certificate and key failures).
void *context_new(const TlsSettings &settings, int *error_out);
void context_free(void *context);

// Runs the handshake on the connected socket `sock`, giving up once the deadline (a point on
// the monotonic clock of net/deadline.h; 0: no limit) has passed. On return the socket is
// blocking again. The connection, or null on failure.
void *handshake(void *context, xo_socket sock, uint64_t deadline);

// Reads and writes through an established connection: bytes moved, 0 at the end of the
// stream, -1 on failure (the socket's last error tells a time-out apart).
ptrdiff_t read(void *connection, unsigned char *buffer, size_t size);
ptrdiff_t write(void *connection, const unsigned char *buffer, size_t size);
// Tells the peer the connection ends, without waiting for its answer.
void shutdown(void *connection);
void connection_free(void *connection);

// True when the server certificate of the connection names host (see net/tls_host_name.h).
bool peer_names_host(void *connection, const char *host);
// The OpenSSL-style name of the cipher suite in use, or null.
const char *cipher_name(void *connection);

// Releases the back end's process-wide state.
void library_end();

}  // namespace quarn::tls_backend
