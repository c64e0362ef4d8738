#include "connection.h"

#include <stdio.h>

#include "client_options.h"

namespace {

// The position (from 1) of a name in a keyword list, or 0.
uint32_t keyword_code(const char *name, const TYPELIB &list) {
  int code = find_keyword(name, &list, FIND_KEYWORD_NO_REPLACE);
  return code > 0 ? static_cast<uint32_t>(code) : 0;
}

uint32_t protocol_code(const char *name) {
  static const char *names[] = {"TCP", "SOCKET", "PIPE", "MEMORY", nullptr};
  static const TYPELIB list = {4, "protocols", names, nullptr};
  return keyword_code(name, list);
}

uint32_t ssl_mode_code(const char *name) {  // in the order of enum quarn_ssl_mode
  static const char *names[] = {"DISABLED",  "PREFERRED",       "REQUIRED",
                                "VERIFY_CA", "VERIFY_IDENTITY", nullptr};
  static const TYPELIB list = {5, "TLS modes", names, nullptr};
  return keyword_code(name, list);
}

// TLS settings, kept together so that a TLS option is added in one place.
bool configure_tls(QUARN *handle) {
  if (settings.ssl_ca || settings.ssl_capath || settings.ssl_cert || settings.ssl_key ||
      settings.ssl_cipher)
    quarn_ssl_set(handle, settings.ssl_key, settings.ssl_cert, settings.ssl_ca, settings.ssl_capath,
                  settings.ssl_cipher);
  if (settings.ssl_verify_server_cert)
    quarn_options(handle, QUARN_OPT_SSL_VERIFY_SERVER_CERT, &settings.ssl_verify_server_cert);
  if (settings.ssl_mode) {
    uint32_t mode = ssl_mode_code(settings.ssl_mode);
    if (!mode) {
      fprintf(stderr,
              "quarn: unknown TLS mode '%s' (use DISABLED, PREFERRED, REQUIRED, VERIFY_CA or "
              "VERIFY_IDENTITY)\n",
              settings.ssl_mode);
      return false;
    }
    quarn_options(handle, QUARN_OPT_SSL_MODE, &mode);
  }
  return true;
}

}  // namespace

bool configure_connection(QUARN *handle) {
  if (settings.compress) quarn_options(handle, QUARN_OPT_COMPRESS, nullptr);
  uint32_t local = settings.local_infile ? 1 : 0;
  quarn_options(handle, QUARN_OPT_LOCAL_INFILE, &local);
  if (settings.connect_timeout)
    quarn_options(handle, QUARN_OPT_CONNECT_TIMEOUT, &settings.connect_timeout);
  if (settings.init_command) quarn_options(handle, QUARN_OPT_INIT_COMMAND, settings.init_command);
  if (settings.default_character_set)
    quarn_options(handle, QUARN_OPT_SET_CHARSET_NAME, settings.default_character_set);
  if (settings.protocol) {
    uint32_t code = protocol_code(settings.protocol);
    if (!code) {
      fprintf(stderr, "quarn: unknown protocol '%s' (use tcp, socket, pipe or memory)\n",
              settings.protocol);
      return false;
    }
    quarn_options(handle, QUARN_OPT_PROTOCOL, &code);
  }
  return configure_tls(handle);
}

// Several statements may go as one (a body typed between `delimiter //` lines, a procedure's
// results), so the connection asks for multi-statements and multi-results.
QUARN *connect_with_settings(QUARN *handle, const char *database) {
  return quarn_real_connect(handle, settings.host, settings.user,
                            settings.password_given ? settings.password.c_str() : nullptr, database,
                            settings.port, nullptr, CAP_MULTI_STATEMENTS | CAP_MULTI_RESULTS);
}
