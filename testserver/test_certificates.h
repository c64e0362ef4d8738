// The certificates of the TLS tests, made on demand (--make-certificates DIR): a CA, a second
// CA, server certificates that name the host in different ways (or wrongly, or expired), and a
// client certificate with its key in each PEM form.
#pragma once

#include <string>

namespace testd {

// Writes the set into dir (which must exist) and then the file "ready"; false with `error` set.
bool write_test_certificates(const std::string& dir, std::string& error);

}  // namespace testd
