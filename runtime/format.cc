// The message formatter. It knows the handful of conversions the library's messages use and
// never writes past the room it was given.
#include "runtime/format.h"

#include <stdint.h>
#include <string.h>

#include "runtime/numbers.h"

namespace {

enum class Length { kInt, kLong, kLongLong, kSize };

// Reads a width or precision: digits, or '*' taking an int argument. A negative argument
// clears *given (no width, or no precision).
size_t read_count(const char *&format, va_list &args, bool *given) {
  *given = true;
  if (*format == '*') {
    ++format;
    int n = va_arg(args, int);
    if (n < 0) *given = false;
    return n < 0 ? 0 : static_cast<size_t>(n);
  }
  // Without digits the count is 0 but still given, so "%.s" prints no text.
  size_t n = 0;
  for (; *format >= '0' && *format <= '9'; ++format) {
    // Further digits are consumed but no longer counted, which keeps the value from overflowing;
    // the largest result is 999999.
    if (n < 100000) n = n * 10 + static_cast<size_t>(*format - '0');
  }
  return n;
}

// Digits of one integer conversion into scratch; returns the length.
size_t number_text(char conversion, Length length, va_list &args, char *scratch) {
  if (conversion == 'd') {
    int64_t v;
    switch (length) {
      case Length::kInt:
        v = va_arg(args, int);
        break;
      case Length::kLong:
        v = va_arg(args, long);
        break;
      case Length::kLongLong:
        v = va_arg(args, long long);
        break;
      default:
        v = static_cast<int64_t>(va_arg(args, size_t));
        break;
    }
    return static_cast<size_t>(longlong_to_text(v, scratch, -10) - scratch);
  }
  uint64_t v;
  switch (length) {
    case Length::kInt:
      v = va_arg(args, unsigned int);
      break;
    case Length::kLong:
      v = va_arg(args, unsigned long);
      break;
    case Length::kLongLong:
      v = va_arg(args, unsigned long long);
      break;
    default:
      v = va_arg(args, size_t);
      break;
  }
  if (conversion == 'x') {
    char *p = scratch;
    char digits[17];
    char *d = digits + sizeof digits;
    do {
      *--d = _dig_vec_lower[v & 15];
      v >>= 4;
    } while (v != 0);
    size_t n = static_cast<size_t>(digits + sizeof digits - d);
    memcpy(p, d, n);
    return n;
  }
  return static_cast<size_t>(longlong_to_text(static_cast<int64_t>(v), scratch, 10) - scratch);
}

}  // namespace

extern "C" {

size_t format_text_v(char *to, size_t size, const char *format, va_list args_in) {
  if (size == 0) return 0;
  va_list args;
  // The helpers advance the list by reference. A local copy can be bound to that reference even
  // where va_list is an array type, and it leaves the caller's list alone.
  va_copy(args, args_in);
  char *out = to;
  char *const end = to + size - 1;  // the NUL's place

  // While the loop runs at least one byte is free before the NUL's place, so the cases that print
  // a single character need no check of their own.
  while (*format != '\0' && out < end) {
    if (*format != '%') {
      *out++ = *format++;
      continue;
    }
    ++format;
    if (*format == '-') ++format;
    // The zero is only looked at here; read_count then takes it as a leading digit, so "%05d"
    // gives zero padding and width 5.
    bool zero_pad = *format == '0';
    bool have_width;
    size_t width = read_count(format, args, &have_width);
    size_t precision = 0;
    bool have_precision = false;
    if (*format == '.') {
      ++format;
      have_precision = true;
      precision = read_count(format, args, &have_precision);
    }
    Length length = Length::kInt;
    if (*format == 'l') {
      ++format;
      length = Length::kLong;
      if (*format == 'l') {
        ++format;
        length = Length::kLongLong;
      }
    } else if (*format == 'z') {
      ++format;
      length = Length::kSize;
    }
    const size_t room = static_cast<size_t>(end - out);
    const char conversion = *format;
    switch (conversion) {
      case 's': {
        const char *text = va_arg(args, const char *);
        if (text == nullptr) text = "(null)";
        // With a precision the text is never read beyond that many bytes, so it need not be
        // terminated.
        size_t n = have_precision ? strnlen(text, precision) : strlen(text);
        if (n > room) n = room;
        memcpy(out, text, n);
        out += n;
        break;
      }
      case 'd':
      case 'u':
      case 'x': {
        // The longest decimal has 20 characters, as in the smallest 64-bit number with its minus,
        // which leaves space for a NUL.
        char scratch[24];
        size_t n = number_text(conversion, length, args, scratch);
        // Clamping first keeps padding and digits within the room together: with 4 bytes left,
        // "%8d" of 42 becomes width 4, two spaces and the two digits.
        if (width > room) width = room;
        if (n > room) goto finished;  // the number does not fit: the output ends here
        if (width > n) {
          size_t pad = width - n;
          // Zero padding goes after a minus sign.
          if (zero_pad && scratch[0] == '-') {
            *out++ = '-';
            // For "%05d" and -42, n is 3 and pad is 2: the minus is out already, two zeros follow,
            // then "42", giving "-0042".
            memset(out, '0', pad);
            out += pad;
            memcpy(out, scratch + 1, n - 1);
            out += n - 1;
            break;
          }
          memset(out, zero_pad ? '0' : ' ', pad);
          out += pad;
        }
        memcpy(out, scratch, n);
        out += n;
        break;
      }
      case 'c':
        *out++ = static_cast<char>(va_arg(args, int));
        break;
      case 'b': {
        const char *bytes = va_arg(args, const char *);
        // The precision is the byte count here, so without one nothing is copied, though the
        // argument is still consumed. Zero bytes are copied like others.
        size_t n = precision > room ? room : precision;
        if (n > 0) memcpy(out, bytes, n);
        out += n;
        break;
      }
      case '\0':
        *out++ = '%';
        continue;  // the format ends here; do not step past its NUL
      // The letter itself is skipped below and no argument is fetched for it, so "%%" prints one
      // percent sign.
      default:
        *out++ = '%';
        break;
    }
    ++format;
  }
// out never passes end, so the terminator always has its place, including after a number that did
// not fit.
finished:
  *out = '\0';
  va_end(args);
  return static_cast<size_t>(out - to);
}

size_t format_text(char *to, size_t size, const char *format, ...) {
  va_list args;
  va_start(args, format);
  size_t n = format_text_v(to, size, format, args);
  va_end(args);
  return n;
}
}
