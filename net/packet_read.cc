// Reading: physical packets with their sequence check, logical packets reassembled from runs of
// full packets, and the unpacking of compressed packets that may hold several logical ones.
#include <string.h>

#include "net/little_endian.h"
#include "net/packet.h"
#include "net/packet_compress.h"
#include "net/vio.h"

namespace {

using quarn::read_le24;

// The transport failed: the error fields say how.
[[gnu::noinline]] bool read_failed(NET *net) {
  VIO *vio = net->vio;
  net->error = NET_ERROR_BROKEN;
  net->last_errno =
      vio->vio_error_is_transient_or_timeout(vio) ? NETERR_READ_INTERRUPTED : NETERR_READ;
  return false;
}

[[gnu::noinline]] bool read_rest(NET *net, unsigned char *destination, size_t size) {
  VIO *vio = net->vio;
  while (size > 0) {
    size_t got = vio->vio_read(vio, destination, size);
    if (static_cast<int32_t>(got) <= 0) return read_failed(net);
    destination += got;
    size -= got;
  }
  return true;
}

// Reads exactly size (> 0) bytes; false (with the error fields set) when the transport fails.
// A transport nearly always hands over the whole request at once, so that case stays inline.
inline bool read_exactly(NET *net, unsigned char *destination, size_t size) {
  VIO *vio = net->vio;
  size_t got = vio->vio_read(vio, destination, size);
  if (got == size) return true;
  if (static_cast<int32_t>(got) <= 0) return read_failed(net);
  return read_rest(net, destination + got, size - got);
}

// One physical packet of an uncompressed stream into buff + where_b: the steps of
// net_read_physical without the compressed header, inline on the per-row path.
inline uint32_t read_plain_physical(NET *net) {
  VIO *vio = net->vio;
  (void)vio->vio_is_blocking(vio);
  net->reading_or_writing = NET_READING;
  uint32_t result = packet_error;
  unsigned char *header = net->buff + net->where_b;
  if (read_exactly(net, header, NET_HEADER_SIZE) &&
      header[3] == static_cast<unsigned char>(net->pkt_nr)) {
    net->pkt_nr++;
    net->compress_pkt_nr = net->pkt_nr;
    uint32_t length = read_le24(header);
    if (length == 0) {
      result = 0;
    } else {
      size_t needed = static_cast<size_t>(net->where_b) + length;
      if (needed < net->max_packet || !net_realloc(net, needed)) {
        if (read_exactly(net, net->buff + net->where_b, length)) result = length;
      }
    }
  }
  net->reading_or_writing = NET_IDLE;
  return result;
}

uint32_t read_plain(NET *net) {
  uint32_t in_place = 0;
  if (quarn::read_in_place(net, &in_place)) return in_place;
  uint32_t entry_where_b = net->where_b;
  size_t total = 0;
  size_t ignored;
  uint32_t length = read_plain_physical(net);
  while (length == NET_MAX_PACKET_LENGTH) {
    // Buffer offsets are 32-bit: a payload that cannot be addressed is too large.
    if (static_cast<size_t>(net->where_b) + 2 * NET_MAX_PACKET_LENGTH >= packet_error) {
      net->error = NET_ERROR_SOFT;
      net->last_errno = NETERR_PACKET_TOO_LARGE;
      length = packet_error;
      break;
    }
    net->where_b += length;
    total += length;
    length = net_read_physical(net, &ignored);
  }
  uint32_t result = length == packet_error ? packet_error : static_cast<uint32_t>(total + length);
  net->where_b = entry_where_b;
  net->read_pos = net->buff + net->where_b;
  if (result != packet_error) net->read_pos[result] = '\0';
  return result;
}

// The body of one compressed packet whose header is at `header`, expanded into buff + where_b
// (the caller made room for it): sent as is, it is read there; compressed, it is read into the
// inflater's input and inflated straight into place. The bytes placed there, or packet_error.
uint32_t read_compressed_body(NET *net, const unsigned char *header, uint32_t length) {
  const uint32_t uncompressed = read_le24(header + 4);
  unsigned char *to = net->buff + net->where_b;
  if (uncompressed == 0) return read_exactly(net, to, length) ? length : packet_error;
  quarn::Inflater *inflater = quarn::inflater_of(net);
  unsigned char *input = inflater != nullptr ? quarn::inflater_input(inflater, length) : nullptr;
  if (input != nullptr) {
    if (!read_exactly(net, input, length)) return packet_error;
    size_t produced = uncompressed;
    if (quarn::inflate_input(inflater, length, to, &produced))
      return static_cast<uint32_t>(produced);
  }
  net->error = NET_ERROR_BROKEN;
  net->last_errno = NETERR_UNCOMPRESS;
  return packet_error;
}

// One physical packet of a compressed stream, expanded into buff + where_b: the bytes placed
// there, or packet_error with the error fields set.
uint32_t read_compressed_physical(NET *net) {
  VIO *vio = net->vio;
  (void)vio->vio_is_blocking(vio);
  net->reading_or_writing = NET_READING;
  uint32_t result = packet_error;
  unsigned char header[NET_COMPRESS_HEADER_SIZE];
  if (read_exactly(net, header, NET_COMPRESS_HEADER_SIZE) &&
      header[3] == static_cast<unsigned char>(net->pkt_nr)) {
    net->pkt_nr++;
    net->compress_pkt_nr = net->pkt_nr;
    const uint32_t length = read_le24(header);
    const uint32_t uncompressed = read_le24(header + 4);
    if (length == 0) {
      result = 0;  // an empty body expands to nothing
    } else {
      // The limit applies to the larger of the two, as when the body was expanded in place.
      const size_t larger = length > uncompressed ? length : uncompressed;
      const size_t needed = static_cast<size_t>(net->where_b) + larger;
      if (needed < net->max_packet || !net_realloc(net, needed))
        result = read_compressed_body(net, header, length);
    }
  }
  net->reading_or_writing = NET_IDLE;
  return result;
}

// The buffer holds decompressed data [0, buffer_length); the packet last returned ended where
// remain_in_buf bytes before its end begin.
uint32_t read_compressed(NET *net) {
  size_t buffer_length = 0;
  size_t start = 0;
  size_t first = 0;
  size_t multi = 0;
  if (net->remain_in_buf) {
    buffer_length = net->buf_length;
    start = first = net->buf_length - net->remain_in_buf;
    net->buff[start] = net->save_char;
  }
  unsigned char *const *buff = &net->buff;  // net_realloc may move the buffer
  for (;;) {
    if (buffer_length - start >= NET_HEADER_SIZE) {
      size_t length = read_le24(*buff + start);
      if (length == 0) {
        start += NET_HEADER_SIZE;
        break;
      }
      if (length + NET_HEADER_SIZE <= buffer_length - start) {
        if (multi) {
          // Joins this piece to the previous one: drop its header.
          memmove(*buff + start, *buff + start + NET_HEADER_SIZE,
                  buffer_length - start - NET_HEADER_SIZE);
          start += length;
          buffer_length -= NET_HEADER_SIZE;
        } else {
          start += length + NET_HEADER_SIZE;
        }
        if (length != NET_MAX_PACKET_LENGTH) {
          multi = 0;
          break;
        }
        multi = NET_HEADER_SIZE;
        if (first) {
          memmove(*buff, *buff + first, buffer_length - first);
          buffer_length -= first;
          start -= first;
          first = 0;
        }
        continue;
      }
    }
    // An incomplete packet: move what is buffered to the front and read the next compressed one.
    if (first) {
      memmove(*buff, *buff + first, buffer_length - first);
      buffer_length -= first;
      start -= first;
      first = 0;
    }
    if (buffer_length >= packet_error - NET_MAX_PACKET_LENGTH) {
      net->error = NET_ERROR_SOFT;
      net->last_errno = NETERR_PACKET_TOO_LARGE;
      net->where_b = 0;
      return packet_error;
    }
    net->where_b = static_cast<uint32_t>(buffer_length);
    const uint32_t produced = read_compressed_physical(net);
    if (produced == packet_error) {
      net->where_b = 0;
      net->remain_in_buf = 0;
      return packet_error;
    }
    buffer_length += produced;
  }
  net->where_b = 0;
  net->read_pos = net->buff + first + NET_HEADER_SIZE;
  net->buf_length = static_cast<uint32_t>(buffer_length);
  net->remain_in_buf = static_cast<uint32_t>(buffer_length - start);
  uint32_t result = static_cast<uint32_t>(start - first - NET_HEADER_SIZE - multi);
  // The next read puts save_char back at buff + start. A multi-packet payload that ends with an
  // empty packet has its NUL four bytes earlier, inside that spent header: saving the byte at
  // start (rather than under the NUL) keeps the next packet's header intact in both cases.
  net->save_char = net->buff[start];
  net->read_pos[result] = '\0';
  return result;
}

}  // namespace

extern "C" {

uint32_t net_read_physical(NET *net, size_t *uncompressed_length) {
  VIO *vio = net->vio;
  (void)vio->vio_is_blocking(vio);
  size_t header_size = net->compress ? NET_COMPRESS_HEADER_SIZE : NET_HEADER_SIZE;
  *uncompressed_length = 0;
  net->reading_or_writing = NET_READING;
  uint32_t result = packet_error;
  unsigned char *header = net->buff + net->where_b;
  if (read_exactly(net, header, header_size)) {
    if (header[3] == static_cast<unsigned char>(net->pkt_nr)) {
      net->pkt_nr++;
      net->compress_pkt_nr = net->pkt_nr;
      if (net->compress) *uncompressed_length = read_le24(header + 4);
      uint32_t length = read_le24(header);
      if (length == 0) {
        *uncompressed_length = 0;  // an empty body expands to nothing
        result = 0;
      } else {
        size_t larger = length > *uncompressed_length ? length : *uncompressed_length;
        size_t needed = static_cast<size_t>(net->where_b) + larger;
        if (needed < net->max_packet || !net_realloc(net, needed)) {
          if (read_exactly(net, net->buff + net->where_b, length)) result = length;
        }
      }
    }
  }
  net->reading_or_writing = NET_IDLE;
  return result;
}

uint32_t net_read(NET *net) { return net->compress ? read_compressed(net) : read_plain(net); }

}  // extern "C"
