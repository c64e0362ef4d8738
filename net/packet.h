// The packet layer: framing, reassembly, compression and time-outs over a VIO.
#pragma once

#include "quarn.h"
#include "net/little_endian.h"

extern "C" {

// Library-wide defaults read when a connection's packet layer is initialised.
extern uint32_t net_buffer_length;   // initial packet-buffer size, 8192
extern uint32_t max_allowed_packet;  // largest packet payload, 1 GiB

// Initialises the packet layer on a transport (which may be null); 0 on success, 1 when the
// buffer cannot be allocated.
xo_bool net_init(NET *net, VIO *vio);
// Sets the buffer size, the packet limit and the default time-outs (called by net_init).
void net_local_init(NET *net);
// Releases the packet buffer.
void net_end(NET *net);
// Grows the buffer to hold at least length bytes; 0 on success, else 1 with last_errno set
// (1153 over the packet limit, 1041 out of memory).
xo_bool net_realloc(NET *net, size_t length);
// Makes room for n more bytes behind write_pos, which keeps its offset when the buffer moves;
// true on failure, with the packet layer's error (1153 too large, 1041 out of memory) in net.
xo_bool net_reserve(NET *net, size_t n);
// Prepares for a new command: drains pending input when asked, resets the sequence numbers and
// the write position.
void net_clear(NET *net, xo_bool drain);
// Sends buffered output; 0 on success.
xo_bool net_flush(NET *net);
// Frames and buffers one logical packet (not flushed); 0 on success.
xo_bool net_write(NET *net, const unsigned char *data, size_t length);
// Frames a command packet (command byte, header, argument) and flushes it; 0 on success.
xo_bool net_write_command(NET *net, unsigned char command, const unsigned char *header,
                          size_t header_length, const unsigned char *argument,
                          size_t argument_length);
// Buffers raw bytes behind write_pos, sending when the buffer is full; 0 on success.
xo_bool net_write_buffered(NET *net, const unsigned char *data, size_t length);
// Sends bytes through the transport (compressing them when compression is on); 0 on success.
int net_real_write(NET *net, const unsigned char *data, size_t length);
// Reads one physical packet into buff + where_b; its payload length or packet_error.
uint32_t net_read_physical(NET *net, size_t *uncompressed_length);
// Reads one logical packet; its payload length (read_pos points at it) or packet_error.
uint32_t net_read(NET *net);
void net_set_read_timeout(NET *net, uint32_t seconds);
void net_set_write_timeout(NET *net, uint32_t seconds);

// Length-encoded integers. The readers advance *position past the value; NULL_LENGTH stands
// for the null marker. The caller guarantees the bytes are there (see net_field_length_checked).
uint32_t net_field_length(unsigned char **position);
uint64_t net_field_length_ll(unsigned char **position);
// Writes value length-encoded at destination and returns the byte after it (at most 9 bytes).
unsigned char *net_store_length(unsigned char *destination, uint64_t value);

// zlib wrappers. compress_packet replaces data[0..*length) by its compressed form when that
// is shorter (then *uncompressed_length = the old length), else leaves it and sets 0.
// uncompress_packet expands data in place into *uncompressed_length bytes (the buffer must
// hold them); a stored body (*uncompressed_length 0) just gets its length. 0 on success.
xo_bool compress_packet(unsigned char *data, size_t *length, size_t *uncompressed_length);
xo_bool uncompress_packet(unsigned char *data, size_t length, size_t *uncompressed_length);

// The connection's inflate state (net/packet_compress.h), kept in the packet buffer after its
// usable part and the room for a compressed header and a NUL: it lives as long as the buffer.
void *net_inflater(const NET *net);
void net_set_inflater(NET *net, void *inflater);

}  // extern "C"

namespace quarn {

// Bounds-checked readers for parsers of untrusted packets: the size of the encoded integer that
// starts at bytes[0] (0 when length is 0), so a caller can check it fits before reading.
size_t net_field_length_size(const unsigned char *bytes, size_t length);
// Reads a length-encoded integer from [*position, end); false (and *position unchanged) when the
// encoding runs past end. A null marker yields NULL_LENGTH in *value and is_null = true.
bool net_field_length_checked(const unsigned char **position, const unsigned char *end,
                              uint64_t *value, bool *is_null);

// A packet that lies whole in the transport's read-ahead buffer is handed out where it lies:
// no copy and no call through the transport. The NUL after its payload goes over the byte
// after it, which the transport keeps aside until that is read (VIO.read_held). Anything else
// (a packet cut by the buffer's end, a wrong sequence number, a payload the packet buffer could
// not hold) takes the general path, which reports it.
inline bool read_in_place(NET *net, uint32_t *length_out) {
  VIO *vio = net->vio;
  unsigned char *header = vio->read_pos;
  const size_t available = static_cast<size_t>(vio->read_end - header);
  if (available < NET_HEADER_SIZE) return false;
  // The header as one little-endian word (one load), its first byte the held one if any.
  uint32_t word = quarn::read_le32(header);
  if (vio->read_held) word = (word & ~0xFFu) | vio->read_held_byte;
  const uint32_t length = word & 0xFFFFFFu;
  if (length > available - NET_HEADER_SIZE || length >= net->max_packet ||
      (word >> 24) != (net->pkt_nr & 0xFFu))
    return false;
  net->pkt_nr++;
  net->compress_pkt_nr = net->pkt_nr;
  unsigned char *payload = header + NET_HEADER_SIZE;
  unsigned char *end = payload + length;  // at most read_end: the buffer has a byte beyond
  vio->read_held_byte = *end;
  vio->read_held = 1;
  *end = '\0';
  vio->read_pos = end;
  net->read_pos = payload;
  *length_out = length;
  return true;
}

// net_read for the per-row paths, with the packet read in place inline.
inline uint32_t net_read_inline(NET *net) {
  uint32_t length = 0;
  if (!net->compress && read_in_place(net, &length)) [[likely]]
    return length;
  return net_read(net);
}

}  // namespace quarn
