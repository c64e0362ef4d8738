/*
 * Builds server replies as byte strings and runs a real client handle against them over an
 * in-memory transport. Small encoders make values, these are joined into packet payloads, and
 * packets() adds the frames; the result goes to feed() before the client call that will read it,
 * and take_sent() returns what the client wrote. The constructor plays the whole login from bytes
 * prepared in advance. It passes them through a file-wide string and a global connect hook, so
 * connections must be constructed one at a time.
 */
#include "stmt_wire.h"

#include <cstring>

#include "client/transport_connect.h"
#include "tests/support/memory_vio.h"
#include "tests/support/scripted_peer.h"

namespace stmt_test {

namespace {

constexpr uint32_t kServerCapabilities = CAP_LONG_PASSWORD | CAP_LONG_FLAG | CAP_CONNECT_WITH_DB |
                                         CAP_PROTOCOL_41 | CAP_TRANSACTIONS |
                                         CAP_SECURE_CONNECTION | CAP_MULTI_RESULTS;

// The connect hook receives only the handle, so the bytes a new transport starts with have to
// reach it through this variable. It must be filled before the hook is used.
std::string pending_bytes;
VIO *memory_transport(QUARN *) {
  return quarn::test::memory_vio_new(pending_bytes.data(), pending_bytes.size());
}

// The capability word is sent in two halves, the low 16 bits before the status and the high 16
// after it. The twenty letters A to T are split as well, 8 early and 12 near the end.
std::string greeting() {
  std::string p(1, '\x0a');
  p += "5.1.54-test";
  p += '\0';
  p += le32(7);
  p += "ABCDEFGH";
  p += '\0';
  p += le16(kServerCapabilities & 0xFFFF);
  p += char(8);
  p += le16(SERVER_STATUS_AUTOCOMMIT);
  p += le16(kServerCapabilities >> 16);
  p += std::string(11, '\0');
  p += "IJKLMNOPQRST";
  p += '\0';
  return p;
}

}  // namespace

// Masks each byte, so higher bits are dropped without notice. The wider forms rely on this:
// le32(0x01020304) gives 04 03 02 01.
std::string le16(uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
std::string le32(uint32_t v) { return le16(v) + le16(v >> 16); }
std::string le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }

// One byte holds values up to 250, because higher first bytes are markers. 300 becomes FC 2C 01,
// and 70000 becomes FD 70 11 01.
std::string lenenc(uint64_t value) {
  if (value < 251) return std::string(1, char(value));
  if (value < 65536) return "\xFC" + le16(uint32_t(value));
  if (value < 16777216) return "\xFD" + le16(uint32_t(value)) + char(value >> 16);
  return "\xFE" + le64(value);
}

std::string lenenc_text(const std::string &text) { return lenenc(text.size()) + text; }

std::string ok_packet(uint64_t affected, uint64_t insert_id, uint32_t status) {
  return std::string(1, '\0') + lenenc(affected) + lenenc(insert_id) + le16(status) + le16(0);
}

std::string error_packet(uint32_t number, const std::string &sqlstate, const std::string &message) {
  return "\xFF" + le16(number) + "#" + sqlstate + message;
}

// Warnings come before the status here, the reverse of ok_packet and of the parameter order.
std::string eof_packet(uint32_t status, uint32_t warnings) {
  return "\xFE" + le16(warnings) + le16(status);
}

std::string column_def(const std::string &name, uint32_t type, uint32_t length, uint32_t flags,
                       uint32_t decimals) {
  std::string p = lenenc_text("def") + lenenc_text("test") + lenenc_text("t") + lenenc_text("t") +
                  lenenc_text(name) + lenenc_text(name);
  // These fields add up to 12 bytes, and the prefix that lenenc_text puts in front states that
  // length.
  std::string fixed =
      le16(8) + le32(length) + char(type) + le16(flags) + char(decimals) + std::string(2, '\0');
  return p + lenenc_text(fixed);
}

std::string prepare_ok(uint32_t id, uint32_t columns, uint32_t params, uint32_t warnings) {
  return std::string(1, '\0') + le32(id) + le16(columns) + le16(params) + std::string(1, '\0') +
         le16(warnings);
}

std::string binary_date(uint32_t y, uint32_t m, uint32_t d) {
  return std::string(1, '\4') + le16(y) + char(m) + char(d);
}

// Leaves out zero microseconds, so the length byte is 7 or 11. Shorter forms have to be written by
// hand.
std::string binary_datetime(uint32_t y, uint32_t m, uint32_t d, uint32_t hh, uint32_t mm,
                            uint32_t ss, uint32_t us) {
  std::string body = le16(y) + char(m) + char(d) + char(hh) + char(mm) + char(ss);
  if (us != 0) body += le32(us);
  return char(body.size()) + body;
}

// The sign and a four-byte day count come first, which makes the length 8, or 12 with
// microseconds.
std::string binary_time(bool negative, uint32_t days, uint32_t hh, uint32_t mm, uint32_t ss,
                        uint32_t us) {
  std::string body = char(negative ? 1 : 0) + le32(days) + char(hh) + char(mm) + char(ss);
  if (us != 0) body += le32(us);
  return char(body.size()) + body;
}

// Copies the bit pattern and lets le64 order the bytes, so the result is the same on any host.
std::string binary_double(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  return le64(bits);
}

std::string binary_float(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return le32(bits);
}

std::string binary_row(const std::vector<std::optional<std::string>> &values) {
  // Rounds up the column count plus two reserved bits: 6 columns fit in (6 + 9) / 8 = 1 byte, 7
  // need 2.
  std::string bitmap((values.size() + 9) / 8, '\0');
  std::string body;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) {
      bitmap[(i + 2) / 8] = char(bitmap[(i + 2) / 8] | (1 << ((i + 2) % 8)));
    } else {
      body += *values[i];
    }
  }
  return std::string(1, '\0') + bitmap + body;
}

// Replies start at 1 because the command they answer has sequence 0. The counter is one byte and
// wraps from 255 to 0.
std::string packets(const std::vector<std::string> &payloads, uint8_t first_sequence) {
  std::string bytes;
  uint8_t sequence = first_sequence;
  for (const std::string &p : payloads) bytes += quarn::test::frame(sequence++, p);
  return bytes;
}

// Parameters come before columns, and an empty group has no EOF either.
std::string prepare_reply(uint32_t id, const std::vector<std::string> &columns, uint32_t params) {
  std::vector<std::string> p{prepare_ok(id, uint32_t(columns.size()), params)};
  if (params > 0) {
    for (uint32_t i = 0; i < params; ++i) p.push_back(column_def("?", TYPE_VARSTRING, 0));
    p.push_back(eof_packet());
  }
  if (!columns.empty()) {
    for (const std::string &c : columns) p.push_back(c);
    p.push_back(eof_packet());
  }
  return packets(p);
}

std::string result_reply(const std::vector<std::string> &columns,
                         const std::vector<std::string> &rows, bool with_end, uint32_t status) {
  std::vector<std::string> p{lenenc(columns.size())};
  for (const std::string &c : columns) p.push_back(c);
  p.push_back(eof_packet(status));
  for (const std::string &r : rows) p.push_back(r);
  if (with_end) p.push_back(eof_packet(status));
  return packets(p);
}

std::string command(uint8_t code, const std::string &argument) {
  return quarn::test::frame(0, std::string(1, char(code)) + argument);
}

// Both server packets of the login are ready before connecting; number 1 is left for the client's
// answer between them. The hook is removed right after, so later connects are not affected, and
// the handshake bytes are dropped from the record.
WireConnection::WireConnection() {
  handle_ = quarn_init(nullptr);
  connected_ = false;
  if (handle_ == nullptr) return;
  pending_bytes = quarn::test::frame(0, greeting()) + quarn::test::frame(2, ok_packet());
  quarn::connect_transport_override = memory_transport;
  connected_ =
      quarn_real_connect(handle_, "127.0.0.1", "user", "", nullptr, 0, nullptr, 0) != nullptr;
  quarn::connect_transport_override = nullptr;
  take_sent();
}

WireConnection::~WireConnection() { quarn_close(handle_); }

void WireConnection::close() {
  quarn_close(handle_);
  handle_ = nullptr;
}

// Without a handle or a transport, as after a lost connection, the bytes are silently ignored.
void WireConnection::feed(const std::string &bytes) {
  if (handle_ != nullptr && handle_->net.vio != nullptr)
    quarn::test::memory_vio_feed(handle_->net.vio, bytes.data(), bytes.size());
}

std::string WireConnection::take_sent() {
  if (handle_ == nullptr || handle_->net.vio == nullptr) return std::string();
  const std::string &all = quarn::test::memory_vio_written(handle_->net.vio);
  std::string fresh = all.substr(sent_before_);
  // The transport keeps everything ever written, so this offset marks where the next call begins.
  sent_before_ = all.size();
  return fresh;
}

}  // namespace stmt_test
