// Little-endian integers and length-encoded values as they travel in the server's packets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace testd {

// Appends protocol values to a packet payload under construction.
class PayloadWriter {
 public:
  PayloadWriter& u8(uint8_t v) {
    out_.push_back(static_cast<char>(v));
    return *this;
  }
  PayloadWriter& u16(uint16_t v) { return le(v, 2); }
  PayloadWriter& u24(uint32_t v) { return le(v, 3); }
  PayloadWriter& u32(uint32_t v) { return le(v, 4); }
  PayloadWriter& u64(uint64_t v) { return le(v, 8); }
  PayloadWriter& le(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return *this;
  }
  PayloadWriter& bytes(std::string_view s) {
    out_.append(s);
    return *this;
  }
  PayloadWriter& zeros(size_t n) {
    out_.append(n, '\0');
    return *this;
  }
  PayloadWriter& text_nul(std::string_view s) {
    out_.append(s);
    out_.push_back('\0');
    return *this;
  }
  PayloadWriter& lenenc(uint64_t v);
  PayloadWriter& lenenc_text(std::string_view s) {
    lenenc(s.size());
    out_.append(s);
    return *this;
  }
  PayloadWriter& null_marker() { return u8(251); }

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }
  size_t size() const { return out_.size(); }

 private:
  std::string out_;
};

// Appends a length-encoded integer to any string.
void append_lenenc(std::string& out, uint64_t v);

// Reads protocol values from a received payload; every read checks the bytes left first.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view data) : data_(data) {}
  size_t left() const { return data_.size() - pos_; }
  size_t pos() const { return pos_; }
  bool at_end() const { return pos_ >= data_.size(); }
  std::optional<uint64_t> le(int bytes);
  std::optional<uint8_t> u8();
  // The null marker comes back as std::nullopt in `value` with `ok` true.
  struct Lenenc {
    bool ok;
    bool is_null;
    uint64_t value;
  };
  Lenenc lenenc();
  std::optional<std::string_view> bytes(size_t n);
  std::optional<std::string_view> lenenc_bytes();  // nullopt: malformed or null marker
  // Text up to a NUL (consumed); without a NUL, the rest of the payload.
  std::string_view text_nul_or_rest();
  std::optional<std::string_view> text_nul();  // nullopt when no NUL is left
  std::string_view rest();

 private:
  std::string_view data_;
  size_t pos_ = 0;
};

}  // namespace testd
