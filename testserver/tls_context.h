// The server's TLS context: a certificate from files, or a self-signed one made at start.
#pragma once

#include <openssl/ssl.h>

#include <string>

#include "config.h"

namespace testd {

// Returns null with `error` set when the certificate or key cannot be used.
SSL_CTX* make_tls_context(const ServerConfig& config, std::string& error);

}  // namespace testd
