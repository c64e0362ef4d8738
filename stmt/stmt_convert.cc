// The conversions behind the converting decoder: a fetched value whose column type does not match
// its buffer is read by the column type (the readers of binary_types.cc) and handed to one of four
// conversions (from text, from an integer, from a double, from a date or time), which store it by
// the buffer type and flag what did not fit.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "charsets/registry.h"
#include "client/client.h"
#include "runtime/numbers.h"
#include "stmt/statement.h"
#include "stmt/time.h"

namespace {

// Both powers of two are exact as doubles, while the largest 64-bit integers are not. Upper limits
// are therefore tested as strictly below these constants.
constexpr double kTwo63 = 9223372036854775808.0;
constexpr double kTwo64 = 18446744073709551616.0;

bool binding_unsigned(const QUARN_BIND *bind) { return bind->is_unsigned != 0; }

// Writes the flag in both directions, so a conversion that fits also clears what an earlier row
// left there.
void set_flag(QUARN_BIND *bind, bool truncated) { *bind->error = truncated ? 1 : 0; }

// Goes through memcpy, so the caller's buffer needs no particular alignment.
template <typename T>
void store(QUARN_BIND *bind, T value) {
  memcpy(bind->buffer, &value, sizeof(T));
}

// Truncating conversions that stay defined for every double: out of range (and NaN) give the
// value the processor's own conversion gives, the lowest number of the width.
int32_t truncate_to_int32(double d) {
  // The limits lie one beyond the integer range because the fraction is dropped: -2147483648.9
  // still becomes -2147483648. Testing for inside and negating sends NaN to the fallback, as each
  // comparison with NaN is false.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}
int64_t truncate_to_int64(double d) {
  // The lower limit can be inclusive here: doubles of this size have no fractions, and the next
  // one below -2^63 is already out of range.
  if (!(d >= -kTwo63 && d < kTwo63)) return INT64_MIN;
  return static_cast<int64_t>(d);
}
uint64_t truncate_to_uint64(double d) {
  // Values between -1 and 0 truncate to 0 and are accepted; -1 and below, 2^64 and above, and NaN
  // give 2^63.
  if (!(d > -1.0 && d < kTwo64)) return uint64_t(1) << 63;
  // The upper half is moved down by 2^63, converted, and moved back up; the subtraction is exact,
  // so 2^63 + 2048 comes out unchanged.
  if (d >= kTwo63) return static_cast<uint64_t>(d - kTwo63) + (uint64_t(1) << 63);
  return static_cast<uint64_t>(d);
}
// The single float nearest d; beyond its range, an infinity as IEEE rounding gives.
float narrow_to_float(double d) {
  // The limit is slightly above the largest float, about 3.40282347e38, so that doubles which
  // round back down to that float are not turned into infinity.
  if (d > 3.4028235677973366e38) return HUGE_VALF;
  if (d < -3.4028235677973366e38) return -HUGE_VALF;
  return static_cast<float>(d);
}

// A small integer buffer from a 64-bit value: the low bits are stored and the flag says whether
// the value lay outside the buffer's range (for an unsigned binding v is read as unsigned, so a
// negative value is outside too), or extra is set.
template <typename Signed, typename Unsigned>
void store_small_from_integer(QUARN_BIND *bind, int64_t v, bool extra = false) {
  // 300 in a one-byte buffer stores 300 - 256 = 44 and is flagged, since 300 lies above both 127
  // and 255.
  store<Unsigned>(bind, static_cast<Unsigned>(static_cast<uint64_t>(v)));
  bool outside;
  if (binding_unsigned(bind)) {
    // The outer cast matters: ~ on a narrow type works on a promoted int and yields -1, which the
    // cast turns back into 255 or 65535. A v of -1 reads as 2^64 - 1 and so exceeds every limit.
    outside = static_cast<uint64_t>(v) > static_cast<uint64_t>(static_cast<Unsigned>(~Unsigned(0)));
  } else {
    const int64_t lowest = -(int64_t(1) << (8 * sizeof(Unsigned) - 1));
    const int64_t highest = (int64_t(1) << (8 * sizeof(Unsigned) - 1)) - 1;
    outside = v < lowest || v > highest;
  }
  set_flag(bind, outside || extra);
}

// convert_from_double's small integers: the value truncated toward zero must read back.
template <typename Signed, typename Unsigned>
void store_small_from_double(QUARN_BIND *bind, double d, double t, bool via_64_bits) {
  Unsigned bits;
  // An unsigned 32-bit buffer needs this path: 3000000000 is beyond int32_t, but fits once it goes
  // through 64 bits.
  if (via_64_bits) {
    bits = static_cast<Unsigned>(truncate_to_uint64(d));
  } else {
    bits = static_cast<Unsigned>(static_cast<uint32_t>(truncate_to_int32(d)));
  }
  store<Unsigned>(bind, bits);
  // The stored bits are read as the application will read them: 0xC8 is 200 in an unsigned byte
  // buffer and -56 in a signed one. A NaN in t never equals the result, so it is flagged.
  double back = binding_unsigned(bind) ? double(bits) : double(static_cast<Signed>(bits));
  set_flag(bind, t != back);
}

// Text of a number, right-aligned and padded with '0' to the column's width for a zero-filled
// column (when it fits the scratch).
size_t zero_fill(const QUARN_FIELD *field, char *text, size_t length, size_t width_limit) {
  // "42" in a zero-filled column of width 5 becomes "00042". Text already as wide as the column
  // stays as it is, and so does text whose column width reaches width_limit, which keeps the
  // digits and the NUL inside the caller's array.
  if ((field->flags & FIELD_FLAG_ZEROFILL) == 0 || length >= field->length ||
      field->length >= width_limit)
    return length;
  size_t width = field->length;
  // The old and new places of the text can overlap, hence memmove; the zeros may be written only
  // after the digits have moved.
  memmove(text + (width - length), text, length);
  memset(text, '0', width - length);
  text[width] = '\0';
  return width;
}

}  // namespace

extern "C" {

void convert_from_text(QUARN_BIND *bind, QUARN_FIELD *, const unsigned char *text, size_t n) {
  const char *begin = reinterpret_cast<const char *>(text);
  switch (bind->buffer_type) {
    case TYPE_NULL:
      return;
    case TYPE_TINYINT:
    case TYPE_SMALLINT:
    case TYPE_INT:
    case TYPE_BIGINT: {
      char *end = const_cast<char *>(begin) + n;
      int status = 0;
      int64_t v = text_to_longlong(begin, &end, &status);
      switch (bind->buffer_type) {
        case TYPE_TINYINT:
          store_small_from_integer<int8_t, uint8_t>(bind, v, status > 0);
          break;
        case TYPE_SMALLINT:
          store_small_from_integer<int16_t, uint16_t>(bind, v, status > 0);
          break;
        case TYPE_INT:
          store_small_from_integer<int32_t, uint32_t>(bind, v, status > 0);
          break;
        default:
          store<int64_t>(bind, v);
          set_flag(bind,
                   binding_unsigned(bind) ? status != 0 : (status > 0 || (status == 0 && v < 0)));
      }
      return;
    }
    case TYPE_FLOAT:
    case TYPE_DOUBLE: {
      const CHARSET_INFO *cs = default_charset;
      char *end = nullptr;
      int status = 0;
      double d = cs->charset_ops->parse_double(cs, const_cast<char *>(begin), n, &end, &status);
      if (bind->buffer_type == TYPE_FLOAT) {
        float f = narrow_to_float(d);
        store<float>(bind, f);
        set_flag(bind, double(f) != d || status != 0);
      } else {
        store<double>(bind, d);
        set_flag(bind, status != 0);
      }
      return;
    }
    case TYPE_TIME: {
      int warnings = 0;
      parse_time_text(begin, n, static_cast<QUARN_TIME *>(bind->buffer), &warnings);
      set_flag(bind, warnings != 0);
      return;
    }
    case TYPE_DATE:
    case TYPE_DATETIME:
    case TYPE_TIMESTAMP: {
      auto *t = static_cast<QUARN_TIME *>(bind->buffer);
      int warning = 0;
      parse_datetime_text(begin, n, t, DATE_FLAG_FUZZY, &warning);
      set_flag(bind, warning != 0 && bind->buffer_type == TYPE_DATE && t->kind != TIME_KIND_DATE);
      return;
    }
    default: {
      // A text copy starting at the binding's offset; the full length is reported.
      size_t m = 0;
      if (bind->offset < n) {
        m = n - bind->offset;
        size_t copied = m < bind->buffer_length ? m : bind->buffer_length;
        if (copied != 0) memcpy(bind->buffer, begin + bind->offset, copied);
      }
      if (m < bind->buffer_length) static_cast<char *>(bind->buffer)[m] = '\0';
      set_flag(bind, m > bind->buffer_length);
      *bind->length = static_cast<uint32_t>(n);
      return;
    }
  }
}

void convert_from_integer(QUARN_BIND *bind, QUARN_FIELD *field, int64_t v,
                          xo_bool source_unsigned) {
  switch (bind->buffer_type) {
    case TYPE_NULL:
      return;
    case TYPE_TINYINT:
      store_small_from_integer<int8_t, uint8_t>(bind, v);
      return;
    case TYPE_SMALLINT:
      store_small_from_integer<int16_t, uint16_t>(bind, v);
      return;
    case TYPE_INT:
      store_small_from_integer<int32_t, uint32_t>(bind, v);
      return;
    case TYPE_BIGINT:
      store<int64_t>(bind, v);
      set_flag(bind, (binding_unsigned(bind) != (source_unsigned != 0)) && v < 0);
      return;
    case TYPE_FLOAT:
    case TYPE_DOUBLE: {
      // The value must survive the round trip through the floating type.
      bool differs;
      double as_double;
      if (source_unsigned) {
        uint64_t u = static_cast<uint64_t>(v);
        as_double = bind->buffer_type == TYPE_FLOAT ? double(static_cast<float>(u)) : double(u);
        differs = as_double >= kTwo64 || static_cast<uint64_t>(as_double) != u;
      } else {
        as_double = bind->buffer_type == TYPE_FLOAT ? double(static_cast<float>(v)) : double(v);
        differs =
            !(as_double >= -kTwo63 && as_double < kTwo63) || static_cast<int64_t>(as_double) != v;
      }
      if (bind->buffer_type == TYPE_FLOAT) {
        store<float>(bind, static_cast<float>(as_double));
      } else {
        store<double>(bind, as_double);
      }
      set_flag(bind, differs);
      return;
    }
    case TYPE_DATE:
    case TYPE_TIME:
    case TYPE_DATETIME:
    case TYPE_TIMESTAMP: {
      int warning = 0;
      datetime_from_number(v, static_cast<QUARN_TIME *>(bind->buffer), DATE_FLAG_FUZZY, &warning);
      set_flag(bind, warning != 0);
      return;
    }
    default: {
      char text[32];
      char *end = longlong_to_text(v, text, source_unsigned ? 10 : -10);
      size_t length = zero_fill(field, text, static_cast<size_t>(end - text), 21);
      convert_from_text(bind, field, reinterpret_cast<unsigned char *>(text), length);
      return;
    }
  }
}

void convert_from_double(QUARN_BIND *bind, QUARN_FIELD *field, double d, int width) {
  const double t = d < 0 ? -floor(-d) : floor(d);
  switch (bind->buffer_type) {
    case TYPE_NULL:
      return;
    case TYPE_TINYINT:
      store_small_from_double<int8_t, uint8_t>(bind, d, t, false);
      return;
    case TYPE_SMALLINT:
      store_small_from_double<int16_t, uint16_t>(bind, d, t, binding_unsigned(bind));
      return;
    case TYPE_INT:
      store_small_from_double<int32_t, uint32_t>(bind, d, t, binding_unsigned(bind));
      return;
    case TYPE_BIGINT:
      if (binding_unsigned(bind)) {
        uint64_t u = truncate_to_uint64(d);
        store<uint64_t>(bind, u);
        set_flag(bind, t != double(u));
      } else {
        int64_t s = truncate_to_int64(d);
        store<int64_t>(bind, s);
        set_flag(bind, t != double(s));
      }
      return;
    case TYPE_FLOAT: {
      float f = narrow_to_float(d);
      store<float>(bind, f);
      set_flag(bind, double(f) != d);
      return;
    }
    case TYPE_DOUBLE:
      store<double>(bind, d);
      return;
    default: {
      // 331 bytes hold any fixed-notation text up to the scratch's end; longer ones are cut.
      char text[331];
      int written;
      if (field->decimals >= 31) {
        int field_width = bind->buffer_length < 330 ? int(bind->buffer_length) : 330;
        int precision = width < 15 ? width : 15;
        written = snprintf(text, sizeof(text), "%-*.*g", field_width, precision, d);
        if (written > 0) {
          char *blank = static_cast<char *>(memchr(text, ' ', strlen(text)));
          if (blank != nullptr) *blank = '\0';
        }
      } else {
        written = snprintf(text, sizeof(text), "%.*f", int(field->decimals), d);
      }
      size_t length = written < 0 ? 0 : strlen(text);
      length = zero_fill(field, text, length, 330);
      convert_from_text(bind, field, reinterpret_cast<unsigned char *>(text), length);
      return;
    }
  }
}

void convert_from_time(QUARN_BIND *bind, QUARN_FIELD *field, const QUARN_TIME *value) {
  switch (bind->buffer_type) {
    case TYPE_NULL:
      return;
    case TYPE_DATE:
      // The whole structure is copied even when the kind differs, so a DATE buffer fed from a
      // DATETIME column also receives the time fields, and the flag reports the mismatch.
      memcpy(bind->buffer, value, sizeof(*value));
      set_flag(bind, value->kind != TIME_KIND_DATE);
      return;
    case TYPE_TIME:
      memcpy(bind->buffer, value, sizeof(*value));
      set_flag(bind, value->kind != TIME_KIND_TIME);
      return;
    case TYPE_DATETIME:
    case TYPE_TIMESTAMP:
      memcpy(bind->buffer, value, sizeof(*value));
      return;
    case TYPE_YEAR:
      store<uint16_t>(bind, static_cast<uint16_t>(value->year));
      // Only the year is kept, so this conversion is flagged whatever the value.
      set_flag(bind, true);
      return;
    case TYPE_FLOAT:
    case TYPE_DOUBLE:
      // The width of 15 has no effect on this path, since FLOAT and DOUBLE buffers are stored
      // without being formatted.
      convert_from_double(bind, field, double(datetime_to_number(value)), 15);
      return;
    case TYPE_TINYINT:
    case TYPE_SMALLINT:
    case TYPE_INT:
    case TYPE_MEDIUMINT:
    case TYPE_BIGINT:
      convert_from_integer(bind, field, static_cast<int64_t>(datetime_to_number(value)), 1);
      return;
    default: {
      char text[TIME_TEXT_SIZE];
      size_t length = datetime_to_text(value, text);
      convert_from_text(bind, field, reinterpret_cast<unsigned char *>(text), length);
      return;
    }
  }
}

}  // extern "C"
