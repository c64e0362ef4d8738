// Integers to text in any radix from 2 to 36. A negative radix asks for a signed value; the
// magnitude of a negative value is taken as unsigned so that the most negative value prints.
#include <stdint.h>
#include <string.h>

#include <type_traits>

#include "runtime/numbers.h"

extern "C" {

const char _dig_vec_upper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const char _dig_vec_lower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
}

namespace {

// Writes the digits of magnitude (least significant first, into a scratch buffer) and a NUL.
template <typename Unsigned>
char *write_digits(Unsigned magnitude, char *destination, unsigned radix, const char *digits) {
  char scratch[sizeof(Unsigned) * 8 + 1];
  char *p = scratch + sizeof scratch;
  do {
    *--p = digits[magnitude % radix];
    magnitude /= radix;
  } while (magnitude != 0);
  size_t n = static_cast<size_t>(scratch + sizeof scratch - p);
  memcpy(destination, p, n);
  destination[n] = '\0';
  return destination + n;
}

template <typename Signed>
char *to_radix(Signed value, char *destination, int radix, const char *digits) {
  using Unsigned = std::make_unsigned_t<Signed>;
  Unsigned magnitude = static_cast<Unsigned>(value);
  if (radix < 0) {
    if (radix < -36 || radix > -2) return nullptr;
    if (value < 0) {
      *destination++ = '-';
      magnitude = Unsigned{0} - magnitude;
    }
    radix = -radix;
  } else if (radix < 2 || radix > 36) {
    return nullptr;
  }
  return write_digits(magnitude, destination, static_cast<unsigned>(radix), digits);
}

template <typename Signed>
char *to_decimal(Signed value, char *destination, int radix) {
  using Unsigned = std::make_unsigned_t<Signed>;
  Unsigned magnitude = static_cast<Unsigned>(value);
  if (radix < 0 && value < 0) {
    *destination++ = '-';
    magnitude = Unsigned{0} - magnitude;
  }
  return write_digits(magnitude, destination, 10, _dig_vec_upper);
}

}  // namespace

extern "C" {

char *int2str(int32_t value, char *destination, int radix, int upper_case) {
  return to_radix(value, destination, radix, upper_case ? _dig_vec_upper : _dig_vec_lower);
}

char *int_to_decimal(int32_t value, char *destination, int radix) {
  return to_decimal(value, destination, radix);
}

char *longlong_to_radix(int64_t value, char *destination, int radix) {
  return to_radix(value, destination, radix, _dig_vec_upper);
}

char *longlong_to_text(int64_t value, char *destination, int radix) {
  return to_decimal(value, destination, radix);
}

char *longlong_text(int64_t value, char *buffer) {
  longlong_to_text(value, buffer, -10);
  return buffer;
}

char *ulonglong_text(uint64_t value, char *buffer) {
  longlong_to_text(static_cast<int64_t>(value), buffer, 10);
  return buffer;
}
}
