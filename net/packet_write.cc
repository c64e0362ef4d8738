// Writing: framing logical packets into physical ones, gathering them in the packet buffer and
// sending them (compressed when compression is in force).
#include <string.h>

#include "net/little_endian.h"
#include "net/packet.h"
#include "net/packet_compress.h"
#include "net/vio.h"

namespace {

// Frames outgoing data into packets with a length and sequence number, gathers them in the NET's
// buffer and sends that through the transport. net_write and net_write_command pass their bytes to
// write_logical_packet, which feeds headers and payload to net_write_buffered; this calls
// net_real_write when the buffer overflows, and net_flush sends what is left. The NET carries two
// counters: pkt_nr for the framed packets and compress_pkt_nr for the compressed ones around them.
// write_logical_packet returns true on success, the other functions that report a result return 0.
void store_header(unsigned char *header, size_t length, uint32_t sequence) {
  quarn::write_le24(header, static_cast<uint32_t>(length));
  header[3] = static_cast<unsigned char>(sequence);
}

struct Piece {
  const unsigned char *data;
  size_t length;
};

// Frames the concatenation of the pieces as one logical packet: runs of full packets, then a
// shorter last one (possibly empty). Every packet takes the next sequence number.
bool write_logical_packet(NET *net, const Piece *pieces, int count, size_t total,
                          const unsigned char *prefix, size_t prefix_length) {
  size_t remaining = total;
  int index = 0;
  size_t offset = 0;
  bool first = true;
  for (;;) {
    // A total of exactly twice the maximum gives two full packets and then an empty one, because
    // only a chunk below the maximum ends the loop.
    size_t chunk = remaining >= NET_MAX_PACKET_LENGTH ? NET_MAX_PACKET_LENGTH : remaining;
    unsigned char header[NET_HEADER_SIZE + 1];
    // Only the low byte of the counter is stored, so number 256 goes out as 0.
    store_header(header, chunk, net->pkt_nr++);
    size_t header_length = NET_HEADER_SIZE;
    size_t to_copy = chunk;
    // The first bytes of the first packet may travel with its header (the command byte).
    if (first && prefix_length) {
      memcpy(header + NET_HEADER_SIZE, prefix, prefix_length);
      header_length += prefix_length;
      // Needs the prefix to be counted in total, or this unsigned subtraction would wrap.
      to_copy -= prefix_length;
    }
    first = false;
    if (net_write_buffered(net, header, header_length)) return false;
    while (to_copy > 0) {
      if (index >= count) return false;  // pieces shorter than announced
      const Piece &piece = pieces[index];
      size_t available = piece.length - offset;
      size_t n = available < to_copy ? available : to_copy;
      if (n && net_write_buffered(net, piece.data + offset, n)) return false;
      to_copy -= n;
      offset += n;
      // An empty piece also ends here: nothing is copied, offset 0 equals its length, and the next
      // piece follows.
      if (offset == piece.length) {
        ++index;
        offset = 0;
      }
    }
    remaining -= chunk;
    if (chunk < NET_MAX_PACKET_LENGTH) return true;
  }
}

}  // namespace

extern "C" {

xo_bool net_write(NET *net, const unsigned char *data, size_t length) {
  if (!net->vio) return 0;
  Piece piece = {data, length};
  // Nothing is flushed here, so a small packet stays in the buffer until net_flush or an overflow.
  return write_logical_packet(net, &piece, 1, length, nullptr, 0) ? 0 : 1;
}

xo_bool net_write_command(NET *net, unsigned char command, const unsigned char *header,
                          size_t header_length, const unsigned char *argument,
                          size_t argument_length) {
  if (!net->vio) return 0;
  if (!header) header_length = 0;
  if (!argument) argument_length = 0;
  Piece pieces[2] = {{header, header_length}, {argument, argument_length}};
  // The extra 1 is the command byte, which travels as the prefix and not as a piece.
  size_t total = argument_length + header_length + 1;
  bool ok = write_logical_packet(net, pieces, 2, total, &command, 1);
  if (!ok) return 1;
  return net_flush(net);
}

xo_bool net_write_buffered(NET *net, const unsigned char *data, size_t length) {
  size_t room = static_cast<size_t>(net->buff_end - net->write_pos);
  // Under compression the buffer is filled only up to one physical payload, even if it is larger,
  // so that its content fits one compressed packet.
  if (net->compress && net->max_packet > NET_MAX_PACKET_LENGTH) {
    size_t used = static_cast<size_t>(net->write_pos - net->buff);
    room = used < NET_MAX_PACKET_LENGTH ? NET_MAX_PACKET_LENGTH - used : 0;
  }
  if (length <= room) {
    memcpy(net->write_pos, data, length);
    net->write_pos += length;
    return 0;
  }
  // Tops up the buffer and sends it before the rest, keeping byte order: with room 10 and length
  // 25, 10 bytes complete the buffer and 15 remain.
  if (net->write_pos != net->buff) {
    memcpy(net->write_pos, data, room);
    data += room;
    length -= room;
    int failed =
        net_real_write(net, net->buff, static_cast<size_t>(net->write_pos + room - net->buff));
    // Reset before the failure check, so the buffer is empty even when sending failed.
    net->write_pos = net->buff;
    if (failed) return 1;
  }
  if (net->compress) {
    // One compressed packet never carries more than the largest physical payload.
    while (length > NET_MAX_PACKET_LENGTH) {
      if (net_real_write(net, data, NET_MAX_PACKET_LENGTH)) return 1;
      data += NET_MAX_PACKET_LENGTH;
      length -= NET_MAX_PACKET_LENGTH;
    }
  }
  // The buffer is empty by now, so a large remainder can go straight from the caller's memory
  // without overtaking earlier bytes.
  if (length > net->max_packet) return net_real_write(net, data, length) ? 1 : 0;
  memcpy(net->write_pos, data, length);
  net->write_pos += length;
  return 0;
}

xo_bool net_flush(NET *net) {
  xo_bool failed = 0;
  if (net->write_pos != net->buff) {
    failed =
        net_real_write(net, net->buff, static_cast<size_t>(net->write_pos - net->buff)) ? 1 : 0;
    net->write_pos = net->buff;
  }
  // Compressed packets were numbered separately while sending; pkt_nr continues from their count.
  if (net->compress) net->pkt_nr = net->compress_pkt_nr;
  return failed;
}

int net_real_write(NET *net, const unsigned char *data, size_t length) {
  // A compressed packet describes at most the largest physical payload; more (output placed in
  // the buffer directly) travels as several compressed packets.
  if (net->compress && length > NET_MAX_PACKET_LENGTH) {
    while (length > 0) {
      size_t chunk = length < NET_MAX_PACKET_LENGTH ? length : NET_MAX_PACKET_LENGTH;
      int failed = net_real_write(net, data, chunk);
      if (failed) return failed;
      data += chunk;
      length -= chunk;
    }
    return 0;
  }
  VIO *vio = net->vio;
  (void)vio->vio_is_blocking(vio);
  // A broken connection stays broken: later writes fail here without touching the transport.
  if (net->error == NET_ERROR_BROKEN) return -1;
  net->reading_or_writing = NET_WRITING;

  unsigned char *packet = nullptr;
  const unsigned char *position = data;
  size_t left = length;
  if (net->compress) {
    packet = static_cast<unsigned char *>(
        xo_malloc(length + NET_COMPRESS_HEADER_SIZE, XO_WARN_ON_ERROR));
    if (!packet) {
      net->error = NET_ERROR_BROKEN;
      net->last_errno = NETERR_OUT_OF_MEMORY;
      net->reading_or_writing = NET_IDLE;
      return 1;
    }
    size_t body_length = 0;
    size_t uncompressed_length = 0;
    // No output size is passed, so the body must fit in the length bytes allocated after the
    // header.
    quarn::compress_into(data, length, packet + NET_COMPRESS_HEADER_SIZE, &body_length,
                         &uncompressed_length);
    quarn::write_le24(packet, static_cast<uint32_t>(body_length));
    packet[3] = static_cast<unsigned char>(net->compress_pkt_nr++);
    quarn::write_le24(packet + 4, static_cast<uint32_t>(uncompressed_length));
    position = packet;
    left = body_length + NET_COMPRESS_HEADER_SIZE;
  }

  while (left > 0) {
    size_t sent = vio->vio_write(vio, position, left);
    // An error of -1 arrives as a huge size_t; the cast makes it negative again. Zero counts as
    // failure too, or the loop would never end.
    if (static_cast<int32_t>(sent) <= 0) {
      net->error = NET_ERROR_BROKEN;
      net->last_errno = vio->vio_error_is_transient(vio) ? NETERR_WRITE_INTERRUPTED : NETERR_WRITE;
      break;
    }
    position += sent;
    left -= sent;
  }
  xo_no_flags_free(packet);
  net->reading_or_writing = NET_IDLE;
  // After a failed write left is still above zero, which turns into the error result.
  return left ? 1 : 0;
}

}  // extern "C"
