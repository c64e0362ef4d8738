// Binary forms of values: decoding execute parameters and encoding binary result rows.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "prepared.h"
#include "protocol.h"
#include "wire_format.h"

namespace testd {

namespace {

// Converts values between the protocol's binary form and the text or numbers the SQL side works
// with. decode_param reads one execute parameter from a PayloadReader, turning dates and times
// into text. binary_row goes the other way, writing a zero byte, a null bitmap and then the values
// that are not null, with dates and times parsed back out of their text. Both directions share a
// layout in which a length byte says how many fields follow, and fields left out count as zero.
std::string datetime_text(PayloadReader& r, uint8_t len, bool date_only, bool& ok) {
  ok = true;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  uint32_t micro = 0;
  // The lengths nest: 4 bytes hold the date, 7 add the time and 11 add microseconds. A length of 0
  // reads nothing and prints as 0000-00-00 00:00:00.
  if (len >= 4) {
    auto y = r.le(2);
    auto mo = r.u8(), d = r.u8();
    if (!y || !mo || !d) {
      ok = false;
      return {};
    }
    year = static_cast<unsigned>(*y);
    month = *mo;
    day = *d;
  }
  if (len >= 7) {
    auto h = r.u8(), mi = r.u8(), s = r.u8();
    if (!h || !mi || !s) {
      ok = false;
      return {};
    }
    hour = *h;
    minute = *mi;
    second = *s;
  }
  if (len >= 11) {
    auto us = r.le(4);
    if (!us) {
      ok = false;
      return {};
    }
    micro = static_cast<uint32_t>(*us);
  }
  // Skip anything beyond the forms we know.
  if (len > 11 && !r.bytes(len - 11u)) {
    ok = false;
    return {};
  }
  char buf[64];
  // The remainders keep each field within its printed width whatever the packet holds. A date-only
  // value drops a time part that was sent, though its bytes have been read.
  if (date_only) {
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", year % 10000, month % 100, day % 100);
  } else if (micro) {
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u.%06u", year % 10000, month % 100,
                  day % 100, hour % 100, minute % 100, second % 100, micro % 1000000);
  } else {
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", year % 10000, month % 100,
                  day % 100, hour % 100, minute % 100, second % 100);
  }
  return buf;
}

std::string time_text(PayloadReader& r, uint8_t len, bool& ok) {
  ok = true;
  bool negative = false;
  uint64_t days = 0;
  unsigned hour = 0, minute = 0, second = 0;
  uint32_t micro = 0;
  // Eight bytes are the sign, a four-byte day count, hours, minutes and seconds; twelve add the
  // microseconds.
  if (len >= 8) {
    auto n = r.u8();
    auto d = r.le(4);
    auto h = r.u8(), mi = r.u8(), s = r.u8();
    if (!n || !d || !h || !mi || !s) {
      ok = false;
      return {};
    }
    negative = *n != 0;
    days = *d;
    hour = *h;
    minute = *mi;
    second = *s;
  }
  if (len >= 12) {
    auto us = r.le(4);
    if (!us) {
      ok = false;
      return {};
    }
    micro = static_cast<uint32_t>(*us);
  }
  if (len > 12 && !r.bytes(len - 12u)) {
    ok = false;
    return {};
  }
  char buf[64];
  // Days are folded into the hours, so 1 day and 2 hours print as 26. The sum is 64 bits wide
  // because a full 32-bit day count times 24 would overflow 32 bits.
  uint64_t hours = days * 24 + hour;
  if (micro)
    std::snprintf(buf, sizeof buf, "%s%02llu:%02u:%02u.%06u", negative ? "-" : "",
                  static_cast<unsigned long long>(hours), minute, second, micro % 1000000);
  else
    std::snprintf(buf, sizeof buf, "%s%02llu:%02u:%02u", negative ? "-" : "",
                  static_cast<unsigned long long>(hours), minute, second);
  return buf;
}

}  // namespace

// The low byte of wire_type picks the layout and bit 0x8000 marks unsigned. Returns false when the
// packet ends inside the value; out may be partly filled by then, so it counts only after true.
bool decode_param(PayloadReader& r, uint16_t wire_type, ParamValue& out) {
  bool is_unsigned = wire_type & 0x8000;
  uint8_t type = static_cast<uint8_t>(wire_type & 0xFF);
  auto integer = [&](int bytes) -> bool {
    auto v = r.le(bytes);
    if (!v) return false;
    out.kind = ParamValue::integer;
    if (is_unsigned || bytes == 8) {
      out.i = static_cast<int64_t>(*v);  // 64-bit unsigned values keep their bits
    } else {
      // Sign-extends a short value by moving its top bit to bit 63 and back: for one byte the
      // shift is 56, and 0xFF becomes -1.
      int shift = 64 - 8 * bytes;
      out.i = static_cast<int64_t>(*v << shift) >> shift;
    }
    return true;
  };
  switch (type) {
    case TYPE_NULL:
      // A null takes no bytes from the reader.
      out.kind = ParamValue::null;
      return true;
    case TYPE_TINYINT:
      return integer(1);
    case TYPE_SMALLINT:
    case TYPE_YEAR:
      return integer(2);
    case TYPE_INT:
    case TYPE_MEDIUMINT:
      return integer(4);
    case TYPE_BIGINT:
      return integer(8);
    case TYPE_FLOAT: {
      auto v = r.le(4);
      if (!v) return false;
      uint32_t bits = static_cast<uint32_t>(*v);
      float f;
      // Copies the bit pattern; a plain conversion would turn the integer's value into a float
      // instead.
      std::memcpy(&f, &bits, 4);
      out.kind = ParamValue::real;
      out.d = f;
      return true;
    }
    case TYPE_DOUBLE: {
      auto v = r.le(8);
      if (!v) return false;
      uint64_t bits = *v;
      std::memcpy(&out.d, &bits, 8);
      out.kind = ParamValue::real;
      return true;
    }
    case TYPE_DATE:
    case TYPE_DATETIME:
    case TYPE_TIMESTAMP: {
      auto len = r.u8();
      if (!len) return false;
      bool ok;
      out.kind = ParamValue::text;
      out.s = datetime_text(r, *len, type == TYPE_DATE, ok);
      return ok;
    }
    case TYPE_TIME: {
      auto len = r.u8();
      if (!len) return false;
      bool ok;
      out.kind = ParamValue::text;
      out.s = time_text(r, *len, ok);
      return ok;
    }
    // Every other type arrives as a length-encoded byte string and is kept as it is.
    default: {
      auto bytes = r.lenenc_bytes();
      if (!bytes) return false;
      out.kind = ParamValue::text;
      out.s = std::string(*bytes);
      return true;
    }
  }
}

namespace {

// Reads the leading number groups of a date or time text ("2024-01-02 03:04:05.5").
struct Parts {
  bool negative = false;
  // Groups in the order they appear: the year comes first in a date, the hours in a time.
  std::vector<uint64_t> nums;
  uint32_t micro = 0;
};

// Any character that is not a digit separates groups. A minus counts as a sign only at the start,
// so the hyphens in a date are plain separators. "2024-01-02 03:04:05.5" gives six numbers and
// 500000 microseconds.
Parts split_numbers(std::string_view t) {
  Parts p;
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  if (i < t.size() && t[i] == '-') {
    p.negative = true;
    ++i;
  }
  while (i < t.size()) {
    if (!std::isdigit(static_cast<unsigned char>(t[i]))) {
      ++i;
      continue;
    }
    uint64_t v = 0;
    size_t start = i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
      v = v * 10 + static_cast<uint64_t>(t[i++] - '0');
    // A dot starts a fraction only after three groups; before that it separates like any other
    // character, so 2024.01.02 still reads as a date.
    if (start > 0 && t[start - 1] == '.' && p.nums.size() >= 3) {
      // Fractional seconds: scale to microseconds.
      size_t digits = i - start;
      // Brings the fraction to exactly six digits: .5 grows to 500000, and .1234567 is cut to
      // 123456, not rounded.
      while (digits < 6) {
        v *= 10;
        ++digits;
      }
      while (digits > 6) {
        v /= 10;
        --digits;
      }
      p.micro = static_cast<uint32_t>(v);
      break;
    }
    p.nums.push_back(v);
  }
  return p;
}

}  // namespace

std::string binary_datetime_from_text(std::string_view text, bool date_only) {
  Parts p = split_numbers(text);
  while (p.nums.size() < 6) p.nums.push_back(0);
  PayloadWriter w;
  uint64_t year = p.nums[0], month = p.nums[1], day = p.nums[2], hour = p.nums[3],
           minute = p.nums[4], second = p.nums[5];
  uint32_t micro = date_only ? 0 : p.micro;
  // Cleared before the length is chosen, so a date column never takes the longer forms.
  if (date_only) hour = minute = second = 0;
  // The finest field that is not zero decides the length: midnight on a real date takes 4 bytes,
  // and an all-zero value is just the length byte.
  uint8_t len = micro ? 11 : (hour || minute || second) ? 7 : (year || month || day) ? 4 : 0;
  w.u8(len);
  if (len >= 4)
    w.u16(static_cast<uint16_t>(year))
        .u8(static_cast<uint8_t>(month))
        .u8(static_cast<uint8_t>(day));
  if (len >= 7)
    w.u8(static_cast<uint8_t>(hour))
        .u8(static_cast<uint8_t>(minute))
        .u8(static_cast<uint8_t>(second));
  if (len >= 11) w.u32(micro);
  return w.take();
}

std::string binary_time_from_text(std::string_view text) {
  Parts p = split_numbers(text);
  while (p.nums.size() < 3) p.nums.push_back(0);
  uint64_t hours = p.nums[0];
  // The wire has separate days and hours, so 25 hours become 1 day and 1 hour.
  uint64_t days = hours / 24, hour = hours % 24, minute = p.nums[1], second = p.nums[2];
  PayloadWriter w;
  uint8_t len = p.micro ? 12 : (days || hour || minute || second) ? 8 : 0;
  w.u8(len);
  if (len >= 8)
    w.u8(p.negative ? 1 : 0)
        .u32(static_cast<uint32_t>(days))
        .u8(static_cast<uint8_t>(hour))
        .u8(static_cast<uint8_t>(minute))
        .u8(static_cast<uint8_t>(second));
  if (len >= 12) w.u32(p.micro);
  return w.take();
}

namespace {

int64_t as_integer(const StoredValue& v) {
  switch (v.storage_class) {
    case 1:
      return v.integer;
    case 2:
      // Rounds to the nearest integer, halves away from zero: 2.5 gives 3.
      return static_cast<int64_t>(std::llround(v.real));
    default: {
      // Text in a number column: its leading number, as a server would read it.
      std::string s = v.bytes;
      char* end = nullptr;
      // Text without a minus is read as unsigned, so numbers above the signed range keep their
      // bits: 18446744073709551615 comes back as -1 and is written out as the same 64 bits. Text
      // with no leading digits falls through to strtod, which gives 0 if there is no number.
      if (!s.empty() && s[0] != '-') {
        unsigned long long u = std::strtoull(s.c_str(), &end, 10);
        if (end != s.c_str()) return static_cast<int64_t>(u);
      }
      return static_cast<int64_t>(std::strtod(s.c_str(), nullptr));
    }
  }
}

double as_double(const StoredValue& v) {
  switch (v.storage_class) {
    case 1:
      return static_cast<double>(v.integer);
    case 2:
      return v.real;
    default:
      return std::strtod(v.bytes.c_str(), nullptr);
  }
}

}  // namespace

// values must have at least as many entries as types, since both are indexed by column without a
// check.
std::string binary_row(const std::vector<TypeInfo>& types, const std::vector<StoredValue>& values) {
  size_t n = types.size();
  // The bitmap leaves its first two bits unused, so n columns need n + 2 bits rounded up to bytes:
  // six columns fit in one byte, seven take two.
  std::string out(1 + (n + 9) / 8, '\0');
  PayloadWriter w;
  for (size_t i = 0; i < n; ++i) {
    const auto& v = values[i];
    const auto& t = types[i];
    if (v.storage_class == 5 || t.type == TYPE_NULL) {
      // A null is recorded only here and adds no bytes to the values; the client relies on this
      // bit to know that the column was skipped.
      out[1 + (i + 2) / 8] = static_cast<char>(out[1 + (i + 2) / 8] | (1 << ((i + 2) % 8)));
      continue;
    }
    switch (t.type) {
      case TYPE_TINYINT:
        // The cast keeps the low bits, so signed and unsigned columns share one path; the column's
        // flags tell the client how to read them.
        w.u8(static_cast<uint8_t>(as_integer(v)));
        break;
      case TYPE_SMALLINT:
      case TYPE_YEAR:
        w.u16(static_cast<uint16_t>(as_integer(v)));
        break;
      case TYPE_INT:
      case TYPE_MEDIUMINT:
        w.u32(static_cast<uint32_t>(as_integer(v)));
        break;
      case TYPE_BIGINT:
        w.u64(static_cast<uint64_t>(as_integer(v)));
        break;
      case TYPE_FLOAT: {
        float f = static_cast<float>(as_double(v));
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        w.u32(bits);
        break;
      }
      case TYPE_DOUBLE: {
        double d = as_double(v);
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        w.u64(bits);
        break;
      }
      case TYPE_DATE:
      case TYPE_DATETIME:
      case TYPE_TIMESTAMP:
        // Dates pass through their text form. Dereferencing the result relies on nulls having been
        // skipped above, because a null has no text.
        w.bytes(binary_datetime_from_text(*text_value(t, v), t.type == TYPE_DATE));
        break;
      case TYPE_TIME:
        w.bytes(binary_time_from_text(*text_value(t, v)));
        break;
      default:
        w.lenenc_text(*text_value(t, v));
        break;
    }
  }
  // Values are gathered in a separate writer and joined last, as the bitmap in front of them is
  // complete only after the loop.
  out += w.str();
  return out;
}

}  // namespace testd
