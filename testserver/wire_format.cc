/*
 * Encodes and decodes little-endian and length-encoded values in packet payloads. The reader walks
 * one cursor, pos_, forward through data it does not own, so calls must follow field order and
 * returned views last only as long as the payload buffer.
 */
#include "wire_format.h"

namespace testd {

void append_lenenc(std::string& out, uint64_t v) {
  auto put = [&](uint64_t x, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<char>((x >> (8 * i)) & 0xFF));
  };
  // 251 is the null marker, so one byte holds only 0 to 250; 300 becomes 252, 0x2C, 0x01.
  if (v < 251) {
    out.push_back(static_cast<char>(v));
  } else if (v < 65536) {
    out.push_back(static_cast<char>(252));
    put(v, 2);
  } else if (v < 16777216) {
    out.push_back(static_cast<char>(253));
    put(v, 3);
  } else {
    out.push_back(static_cast<char>(254));
    put(v, 8);
  }
}

PayloadWriter& PayloadWriter::lenenc(uint64_t v) {
  append_lenenc(out_, v);
  return *this;
}

std::optional<uint64_t> PayloadReader::le(int bytes) {
  if (left() < static_cast<size_t>(bytes)) return std::nullopt;
  uint64_t v = 0;
  // Going through uint8_t stops bytes of 0x80 and above from sign-extending over the higher bits.
  for (int i = 0; i < bytes; ++i)
    v |= static_cast<uint64_t>(static_cast<uint8_t>(data_[pos_ + i])) << (8 * i);
  pos_ += bytes;
  return v;
}

std::optional<uint8_t> PayloadReader::u8() {
  auto v = le(1);
  if (!v) return std::nullopt;
  return static_cast<uint8_t>(*v);
}

PayloadReader::Lenenc PayloadReader::lenenc() {
  auto first = u8();
  // A failed read gives ok false, but if only the trailing bytes are short, the prefix byte stays
  // consumed.
  if (!first) return {false, false, 0};
  switch (*first) {
    case 251:
      return {true, true, 0};
    case 252: {
      auto v = le(2);
      return v ? Lenenc{true, false, *v} : Lenenc{false, false, 0};
    }
    case 253: {
      auto v = le(3);
      return v ? Lenenc{true, false, *v} : Lenenc{false, false, 0};
    }
    case 254:
    case 255: {
      auto v = le(8);
      return v ? Lenenc{true, false, *v} : Lenenc{false, false, 0};
    }
    default:
      return {true, false, *first};
  }
}

std::optional<std::string_view> PayloadReader::bytes(size_t n) {
  if (left() < n) return std::nullopt;
  auto s = data_.substr(pos_, n);
  pos_ += n;
  return s;
}

std::optional<std::string_view> PayloadReader::lenenc_bytes() {
  auto len = lenenc();
  // Null and malformed both end as nullopt here; call lenenc() directly to tell them apart.
  if (!len.ok || len.is_null) return std::nullopt;
  return bytes(len.value);
}

std::string_view PayloadReader::text_nul_or_rest() {
  auto nul = data_.find('\0', pos_);
  if (nul == std::string_view::npos) return rest();
  auto s = data_.substr(pos_, nul - pos_);
  pos_ = nul + 1;
  return s;
}

std::optional<std::string_view> PayloadReader::text_nul() {
  auto nul = data_.find('\0', pos_);
  // Unlike text_nul_or_rest(), a missing NUL leaves pos_ unmoved.
  if (nul == std::string_view::npos) return std::nullopt;
  auto s = data_.substr(pos_, nul - pos_);
  pos_ = nul + 1;
  return s;
}

std::string_view PayloadReader::rest() {
  auto s = data_.substr(pos_);
  pos_ = data_.size();
  return s;
}

}  // namespace testd
