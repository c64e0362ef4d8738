// Where a test finds the source tree and the build tree (set by ctest's environment).
#pragma once

#include <string>

namespace quarn_test {
std::string source_dir();
std::string binary_dir();
}  // namespace quarn_test
