// The value of one digit of a stored password hash, shared by the hexadecimal and old-hash
// readers so both treat a stray character the same way.
#pragma once

namespace quarn {

// '0'..'9' are 0..9, 'A'..'Z' 10 and up; anything else counts as its code minus 87, which makes
// 'a'..'f' 10..15.
inline unsigned hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
  return static_cast<unsigned>(static_cast<unsigned char>(c)) - 87u;
}

}  // namespace quarn
