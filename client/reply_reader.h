// A reader of reply boundaries that does no I/O: bytes of the server's stream go in, and it says
// where complete packets end and when the whole reply of one command (every result of a
// multi-result command, with all its rows) has arrived. The non-blocking query uses it to know
// when every byte of a reply is held, so that the result calls that follow need no I/O.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace quarn {

struct ReplyReader {
  enum class State : uint8_t {
    kHeader,       // the first packet of a result: OK, error, local-file request or column count
    kDefinitions,  // column definitions up to their end packet
    kRows,         // rows up to their end packet (or an error)
    kDone,         // the reply is complete
  };
  State state = State::kHeader;
  bool protocol_41 = true;     // end packets carry the status bits
  bool ok_status_bits = true;  // OK packets carry them (4.1 protocol or transactions)
  bool local_file = false;     // the reply asks for a local file (it needs the blocking path)
  bool malformed = false;      // a packet the reply cannot contain (the reader will report it)
  uint32_t continuing = 0;     // a logical packet goes on in the next physical one (of full size)
  size_t scanned = 0;          // bytes of the stream consumed by complete packets so far

  // Starts on a new reply.
  void reset(bool with_protocol_41, bool ok_with_status);
  // Takes in the stream from its start (data[0..length), of which the first `scanned` bytes were
  // seen before) and moves on over every complete packet. True once the reply is complete.
  bool advance(const unsigned char *data, size_t length);
  bool done() const { return state == State::kDone; }

 private:
  void on_packet(const unsigned char *payload, size_t length);
  // The status bits of an OK packet (0 when it is too short to carry them).
  uint16_t ok_status(const unsigned char *payload, size_t length) const;
};

}  // namespace quarn
