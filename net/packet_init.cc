// Packet-layer state: initialisation, the growing buffer, time-outs and the reset before a
// command.
#include <string.h>

#include "net/packet.h"
#include "net/packet_compress.h"
#include "net/vio.h"

namespace {

// Room behind the usable part of the packet buffer: a compressed header, the NUL after a
// payload, and the pointer to the connection's inflate state.
constexpr size_t kBufferExtra = NET_COMPRESS_HEADER_SIZE + 1 + sizeof(void *);

size_t inflater_offset(const NET *net) {
  return static_cast<size_t>(net->max_packet) + NET_COMPRESS_HEADER_SIZE + 1;
}

}  // namespace

extern "C" {

uint32_t net_buffer_length = NET_DEFAULT_BUFFER_LENGTH;
uint32_t max_allowed_packet = NET_DEFAULT_MAX_ALLOWED_PACKET;

void net_local_init(NET *net) {
  net->max_packet = net_buffer_length;
  net_set_read_timeout(net, NET_DEFAULT_TIMEOUT);
  net_set_write_timeout(net, NET_DEFAULT_TIMEOUT);
  net->max_packet_size =
      net_buffer_length > max_allowed_packet ? net_buffer_length : max_allowed_packet;
}

xo_bool net_init(NET *net, VIO *vio) {
  net->vio = vio;
  net_local_init(net);
  net->buff = static_cast<unsigned char *>(
      xo_malloc(static_cast<size_t>(net->max_packet) + kBufferExtra, XO_WARN_ON_ERROR));
  if (!net->buff) return 1;
  net_set_inflater(net, nullptr);
  net->buff_end = net->buff + net->max_packet;
  net->write_pos = net->read_pos = net->buff;
  net->error = NET_ERROR_NONE;
  net->pkt_nr = net->compress_pkt_nr = 0;
  net->last_errno = 0;
  net->last_error[0] = '\0';
  net->compress = 0;
  net->reading_or_writing = NET_IDLE;
  net->remain_in_buf = 0;
  net->buf_length = 0;
  net->where_b = 0;
  if (vio) {
    net->fd = vio_socket(vio);
    (void)vio->vio_set_nodelay(vio);
  }
  return 0;
}

void net_end(NET *net) {
  if (net->buff != nullptr) quarn::inflater_free(static_cast<quarn::Inflater *>(net_inflater(net)));
  xo_no_flags_free(net->buff);
  net->buff = nullptr;
}

xo_bool net_realloc(NET *net, size_t length) {
  if (length >= static_cast<size_t>(net->max_packet_size) + net->where_b) {
    net->error = NET_ERROR_SOFT;
    net->last_errno = NETERR_PACKET_TOO_LARGE;
    return 1;
  }
  // Strictly more than asked: a buffer of exactly the packet's size would be grown again for
  // every further packet of that size.
  size_t new_size = (length / NET_BUFFER_STEP + 1) * NET_BUFFER_STEP;
  // max_packet is a 32-bit field: a buffer beyond it cannot be described.
  if (new_size > 0xFFFFFFFFu - NET_BUFFER_STEP) {
    net->error = NET_ERROR_SOFT;
    net->last_errno = NETERR_PACKET_TOO_LARGE;
    return 1;
  }
  void *inflater = net_inflater(net);
  unsigned char *block = static_cast<unsigned char *>(
      xo_realloc(net->buff, new_size + kBufferExtra, XO_WARN_ON_ERROR));
  if (!block) {
    net->error = NET_ERROR_SOFT;
    net->last_errno = NETERR_OUT_OF_MEMORY;
    return 1;
  }
  net->buff = net->write_pos = block;
  net->max_packet = static_cast<uint32_t>(new_size);
  net->buff_end = block + new_size;
  net_set_inflater(net, inflater);
  return 0;
}

void *net_inflater(const NET *net) {
  void *inflater;
  memcpy(&inflater, net->buff + inflater_offset(net), sizeof inflater);
  return inflater;
}

void net_set_inflater(NET *net, void *inflater) {
  memcpy(net->buff + inflater_offset(net), &inflater, sizeof inflater);
}

xo_bool net_reserve(NET *net, size_t n) {
  size_t used = static_cast<size_t>(net->write_pos - net->buff);
  if (used + n <= net->max_packet) return 0;
  xo_bool failed = net_realloc(net, used + n);
  net->write_pos = net->buff + used;
  return failed;
}

void net_clear(NET *net, xo_bool drain) {
  VIO *vio = net->vio;
  // Pipes and shared memory have no socket to ask; only socket kinds with a socket are drained
  // (a transport without one, replaying recorded bytes, has nothing stale).
  if (drain && vio && vio->type != VIO_TYPE_NAMED_PIPE && vio->type != VIO_TYPE_SHARED_MEMORY &&
      vio->sock != XO_INVALID_SOCKET) {
    // Bytes already pulled into the read-ahead buffer are as stale as those still waiting.
    vio->read_held = 0;
    vio->read_pos = vio->read_end;
    while (vio_socket_readable(vio->sock)) {
      size_t got = vio->vio_read(vio, net->buff, net->max_packet);
      if (static_cast<int32_t>(got) <= 0) {
        net->error = NET_ERROR_BROKEN;
        break;
      }
    }
  }
  net->pkt_nr = net->compress_pkt_nr = 0;
  net->write_pos = net->buff;
}

void net_set_read_timeout(NET *net, uint32_t seconds) {
  net->read_timeout = seconds;
  if (net->vio) net->vio->vio_set_timeout(net->vio, 0, seconds);
}

void net_set_write_timeout(NET *net, uint32_t seconds) {
  net->write_timeout = seconds;
  if (net->vio) net->vio->vio_set_timeout(net->vio, 1, seconds);
}

}  // extern "C"
