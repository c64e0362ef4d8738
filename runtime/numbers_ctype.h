// Character classes of the default descriptor (latin1_swedish_ci) for the number parsers:
// entry c + 1 of the class table describes byte c.
#pragma once

namespace quarn {

const unsigned char *default_ctype_map();

inline bool default_is_space(char c) {
  return (default_ctype_map()[static_cast<unsigned char>(c) + 1] & 8) != 0;  // CTYPE_SPACE
}

}  // namespace quarn
