// The OpenSSL back end's transport under TLS: a BIO that reads and writes the socket through the
// platform's socket calls.
#pragma once

#include <openssl/bio.h>

#include "quarn.h"

namespace quarn::tls_backend {

// A BIO over sock (not closed with the BIO), or null when memory runs out.
BIO *new_socket_bio(xo_socket sock);

}  // namespace quarn::tls_backend
