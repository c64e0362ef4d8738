#include "client/reply_reader.h"

#include "net/little_endian.h"
#include "net/packet.h"

namespace quarn {

namespace {
constexpr uint32_t kFullPacket = 0xFFFFFFu;
constexpr uint16_t kMoreResults = 8;  // SERVER_STATUS_MORE_RESULTS
// An end packet is 0xFE with fewer than 9 bytes; a row can begin with 0xFE only as a long value.
bool is_end_packet(const unsigned char *payload, size_t length) {
  return length < 9 && length > 0 && payload[0] == 0xFE;
}
}  // namespace

void ReplyReader::reset(bool with_protocol_41, bool ok_with_status) {
  *this = ReplyReader();
  protocol_41 = with_protocol_41;
  ok_status_bits = ok_with_status;
}

bool ReplyReader::advance(const unsigned char *data, size_t length) {
  while (state != State::kDone && length - scanned >= NET_HEADER_SIZE) {
    const unsigned char *header = data + scanned;
    const uint32_t size = quarn::read_le24(header);
    if (length - scanned - NET_HEADER_SIZE < size) break;  // the packet is not whole yet
    scanned += NET_HEADER_SIZE + size;
    // Only the first piece of a long logical packet says what it is.
    if (continuing == 0) on_packet(header + NET_HEADER_SIZE, size);
    continuing = size == kFullPacket ? continuing + 1 : 0;
  }
  return state == State::kDone;
}

uint16_t ReplyReader::ok_status(const unsigned char *payload, size_t length) const {
  if (!ok_status_bits) return 0;
  const unsigned char *p = payload + 1;
  const unsigned char *end = payload + length;
  uint64_t value = 0;
  bool is_null = false;
  if (!net_field_length_checked(&p, end, &value, &is_null) ||
      !net_field_length_checked(&p, end, &value, &is_null))
    return 0;
  if (end - p < 2) return 0;
  return quarn::read_le16(p);
}

void ReplyReader::on_packet(const unsigned char *payload, size_t length) {
  switch (state) {
    case State::kHeader:
      if (length == 0) {
        malformed = true;
        state = State::kDone;
      } else if (payload[0] == 0x00) {
        state = (ok_status(payload, length) & kMoreResults) != 0 ? State::kHeader : State::kDone;
      } else if (payload[0] == 0xFF) {
        state = State::kDone;  // an error ends the reply, also in the middle of a batch
      } else if (payload[0] == 0xFB) {
        local_file = true;
        state = State::kDone;
      } else {
        state = State::kDefinitions;
      }
      break;
    case State::kDefinitions:
      if (is_end_packet(payload, length))
        state = State::kRows;
      else if (length > 0 && payload[0] == 0xFF)
        state = State::kDone;
      break;
    case State::kRows:
      if (is_end_packet(payload, length)) {
        const bool more =
            protocol_41 && length >= 5 && (quarn::read_le16(payload + 3) & kMoreResults) != 0;
        state = more ? State::kHeader : State::kDone;
      } else if (length > 0 && payload[0] == 0xFF) {
        state = State::kDone;
      }
      break;
    case State::kDone:
      break;
  }
}

}  // namespace quarn
