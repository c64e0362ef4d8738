/*
 * Turns protocol fields into the bytes of server packets and plays them to a real client handle.
 * The payload builders return bare payloads; reply() and handshake() put frame() around them and
 * number them. The MemoryConnection constructor parks the whole script in pending_server_bytes and
 * installs memory_transport as the client's transport override just for its connect call. So the
 * server's side must be composed beforehand, and connections are opened one at a time, because
 * they share that string and the override.
 */
#include "server_replies.h"

#include "client/client.h"
#include "client/transport_connect.h"
#include "tests/support/memory_vio.h"
#include "tests/support/scripted_peer.h"

namespace quarn::test {

namespace {
std::string pending_server_bytes;
VIO *memory_transport(QUARN *) {
  return memory_vio_new(pending_server_bytes.data(), pending_server_bytes.size());
}
}  // namespace

std::string le16(uint32_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// le16 masks its argument, so the low half needs no cutting: 0x12345678 gives 78 56 34 12.
std::string le32(uint32_t v) { return le16(v) + le16(v >> 16); }

// Picks the shortest form: 250 is the single byte FA, 251 becomes FC FB 00 and 65536 becomes FD 00
// 00 01. A lone FB is never produced, which leaves it free to mark NULL in text_row.
std::string lenenc(uint64_t value) {
  if (value < 251) return std::string(1, char(value));
  if (value < 65536) return "\xFC" + le16(uint32_t(value));
  if (value < 16777216) return "\xFD" + le16(uint32_t(value)) + char(value >> 16);
  return "\xFE" + le32(uint32_t(value)) + le32(uint32_t(value >> 32));
}

std::string lenenc_text(const std::string &text) { return lenenc(text.size()) + text; }

std::string greeting(uint32_t capabilities, const std::string &version, uint32_t thread_id,
                     uint32_t status) {
  std::string p(1, '\x0a');
  p += version;
  p += '\0';
  p += le32(thread_id);
  p += "ABCDEFGH";
  p += '\0';
  p += le16(capabilities);
  p += char(8);
  p += le16(status);
  p += std::string(13, '\0');
  p += "IJKLMNOPQRST";
  p += '\0';
  return p;
}

std::string ok_packet(uint64_t affected, uint64_t insert_id, uint32_t status, uint32_t warnings,
                      const std::string &info) {
  std::string p(1, '\0');
  p += lenenc(affected) + lenenc(insert_id) + le16(status) + le16(warnings);
  if (!info.empty()) p += lenenc_text(info);
  return p;
}

std::string error_packet(uint32_t number, const std::string &sqlstate, const std::string &message) {
  std::string p = "\xFF" + le16(number);
  if (!sqlstate.empty()) p += "#" + sqlstate;
  return p + message;
}

std::string eof_packet(uint32_t warnings, uint32_t status) {
  return "\xFE" + le16(warnings) + le16(status);
}

std::string column_41(const std::string &name, uint32_t type, uint32_t length, uint32_t flags,
                      uint32_t decimals, const std::string &table) {
  std::string p = lenenc_text("def") + lenenc_text("db") + lenenc_text(table) + lenenc_text(table) +
                  lenenc_text(name) + lenenc_text(name);
  // 2 + 4 + 1 + 2 + 1 + 2 = 12 bytes, so the length prefix added below is 0C.
  std::string fixed =
      le16(8) + le32(length) + char(type) + le16(flags) + char(decimals) + std::string(2, '\0');
  return p + lenenc_text(fixed);
}

std::string text_row(const std::vector<const char *> &values) {
  std::string p;
  for (const char *v : values) p += v == nullptr ? std::string("\xFB") : lenenc_text(v);
  return p;
}

std::string reply(const std::vector<std::string> &payloads, uint8_t first_sequence) {
  std::string bytes;
  // Wraps from 255 to 0, as results of thousands of rows need.
  uint8_t sequence = first_sequence;
  for (const std::string &p : payloads) bytes += frame(sequence++, p);
  return bytes;
}

std::string handshake(uint32_t capabilities) {
  // Number 1 is left out because the client's authentication packet takes it.
  return frame(0, greeting(capabilities)) + frame(2, ok_packet());
}

MemoryConnection::MemoryConnection(const std::string &server_bytes, uint32_t client_flags,
                                   const char *db, const char *password) {
  handle_ = quarn_init(nullptr);
  connected_ = false;
  if (handle_ == nullptr) {
    // Out of memory (allocation-failure runs): a handle record on the side reports it.
    static QUARN no_memory;
    quarn_init(&no_memory);
    // The record has to be static, since the handle is still read after the constructor returns.
    handle_ = &no_memory;
    set_quarn_error(handle_, CERR_OUT_OF_MEMORY, "HY000");
    return;
  }
  pending_server_bytes = server_bytes;
  quarn::connect_transport_override = memory_transport;
  connected_ = quarn_real_connect(handle_, "127.0.0.1", "user", password, db, 0, nullptr,
                                  client_flags) != nullptr;
  // Cleared after a failed connect too, so that a later connect does not pick up this script.
  quarn::connect_transport_override = nullptr;
}

MemoryConnection::~MemoryConnection() { quarn_close(handle_); }

std::string MemoryConnection::written() const {
  return handle_->net.vio != nullptr ? memory_vio_written(handle_->net.vio) : std::string();
}

}  // namespace quarn::test
