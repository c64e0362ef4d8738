// Replaced by the default descriptor's class table once the character-set registry lands.
#include "runtime/numbers_ctype.h"

namespace quarn {

namespace {
constexpr unsigned kSpace = 8;
struct ClassTable {
  unsigned char map[257] = {};
  constexpr ClassTable() {
    // Only the space class is read by the number parsers: 9..13, 32 and the no-break space.
    for (int c = 9; c <= 13; ++c) map[c + 1] = kSpace;
    map[32 + 1] = kSpace;
    map[160 + 1] = kSpace;
  }
};
constexpr ClassTable kLatin1Classes;
}  // namespace

const unsigned char *default_ctype_map() {
  return kLatin1Classes.map;
}

}  // namespace quarn
