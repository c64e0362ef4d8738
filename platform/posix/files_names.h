// Turning the library's canonical names ("\" separators) into POSIX paths and back.
#pragma once

#include <stddef.h>

namespace quarn::platform {

// A POSIX path of at most XO_PATH_SIZE - 1 bytes from a canonical name ("\" becomes "/", and
// a drive prefix "X:\" or "X:/" becomes the root "/"); false (with ENAMETOOLONG) when it does
// not fit.
constexpr size_t kPosixPathSize = 1024;
bool to_posix_path(const char *name, char *out);
// Turns every "/" of a POSIX path into "\", in place.
void to_canonical_name(char *path);

}  // namespace quarn::platform
