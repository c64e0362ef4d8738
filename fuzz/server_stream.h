// What the fuzz targets that drive a whole connection share: the bytes the "server" sends, a
// transport override that hands them out, and a valid greeting with the authentication OK so
// that an input may start with the replies after the login. Each target is one translation
// unit, so this header includes the in-memory transport's source as those targets do.
#pragma once

#include <string>

#include "tests/support/memory_vio.cc"
#include "tests/support/reply_builder.h"

namespace quarn::fuzz {

inline std::string server_stream;

// For connect_transport_override: reads return server_stream.
inline VIO *fuzz_transport(QUARN *) {
  return quarn::test::memory_vio_new(server_stream.data(), server_stream.size());
}

inline std::string valid_handshake() {
  return quarn::test::handshake_stream(
      "5.1.54-fuzz", CAP_LONG_PASSWORD | CAP_LONG_FLAG | CAP_CONNECT_WITH_DB | CAP_PROTOCOL_41 |
                         CAP_TRANSACTIONS | CAP_SECURE_CONNECTION | CAP_MULTI_RESULTS);
}

}  // namespace quarn::fuzz
