// zlib wrappers for the compressed framing.
#include <string.h>
#include <zlib.h>

#include "net/packet.h"
#include "net/packet_compress.h"

namespace quarn {

struct Inflater {
  z_stream stream;
  unsigned char *input;
  size_t input_size;
};

Inflater *inflater_of(NET *net) {
  auto *inflater = static_cast<Inflater *>(net_inflater(net));
  if (inflater != nullptr) return inflater;
  inflater = static_cast<Inflater *>(xo_malloc(sizeof(Inflater), XO_WARN_ON_ERROR | XO_ZERO_FILL));
  if (inflater == nullptr) return nullptr;
  if (inflateInit(&inflater->stream) != Z_OK) {
    xo_no_flags_free(inflater);
    return nullptr;
  }
  net_set_inflater(net, inflater);
  return inflater;
}

unsigned char *inflater_input(Inflater *inflater, size_t length) {
  if (length > inflater->input_size) {
    // Grown to the largest compressed body seen, in whole steps.
    const size_t size = (length / NET_BUFFER_STEP + 1) * NET_BUFFER_STEP;
    auto *input = static_cast<unsigned char *>(xo_malloc(size, XO_WARN_ON_ERROR));
    if (input == nullptr) return nullptr;
    xo_no_flags_free(inflater->input);
    inflater->input = input;
    inflater->input_size = size;
  }
  return inflater->input;
}

bool inflate_input(Inflater *inflater, size_t length, unsigned char *out, size_t *out_length) {
  z_stream &z = inflater->stream;
  if (inflateReset(&z) != Z_OK) return false;
  z.next_in = inflater->input;
  z.avail_in = static_cast<uInt>(length);
  z.next_out = out;
  z.avail_out = static_cast<uInt>(*out_length);
  // One call with all the input and all the room: the stream must end within them. A stream
  // shorter than announced yields what it holds.
  if (inflate(&z, Z_FINISH) != Z_STREAM_END) return false;
  *out_length = z.total_out;
  return true;
}

void inflater_free(Inflater *inflater) {
  if (inflater == nullptr) return;
  inflateEnd(&inflater->stream);
  xo_no_flags_free(inflater->input);
  xo_no_flags_free(inflater);
}

void compress_into(const unsigned char *data, size_t length, unsigned char *out,
                   size_t *body_length, size_t *uncompressed_length) {
  if (length >= NET_MIN_COMPRESS_LENGTH) {
    // Room for one byte less than the input: zlib fails when the result would not be shorter.
    uLongf compressed = static_cast<uLongf>(length - 1);
    if (compress(out, &compressed, data, static_cast<uLong>(length)) == Z_OK &&
        compressed < length) {
      *body_length = compressed;
      *uncompressed_length = length;
      return;
    }
  }
  memmove(out, data, length);
  *body_length = length;
  *uncompressed_length = 0;
}

}  // namespace quarn

extern "C" {

xo_bool compress_packet(unsigned char *data, size_t *length, size_t *uncompressed_length) {
  *uncompressed_length = 0;
  if (*length < NET_MIN_COMPRESS_LENGTH) return 0;
  size_t scratch_size = *length * 120 / 100 + 12;
  unsigned char *scratch = static_cast<unsigned char *>(xo_malloc(scratch_size, 0));
  if (!scratch) return 0;  // sent as is
  uLongf compressed = static_cast<uLongf>(scratch_size);
  if (compress(scratch, &compressed, data, static_cast<uLong>(*length)) == Z_OK &&
      compressed < *length) {
    memcpy(data, scratch, compressed);
    *uncompressed_length = *length;
    *length = compressed;
  }
  xo_no_flags_free(scratch);
  return 0;
}

xo_bool uncompress_packet(unsigned char *data, size_t length, size_t *uncompressed_length) {
  if (*uncompressed_length == 0) {
    *uncompressed_length = length;
    return 0;
  }
  unsigned char *scratch =
      static_cast<unsigned char *>(xo_malloc(*uncompressed_length, XO_WARN_ON_ERROR));
  if (!scratch) return 1;
  uLongf produced = static_cast<uLongf>(*uncompressed_length);
  int rc = uncompress(scratch, &produced, data, static_cast<uLong>(length));
  if (rc != Z_OK) {
    xo_no_flags_free(scratch);
    return 1;
  }
  // A stream shorter than announced yields what it holds; never more than the room made for it.
  memcpy(data, scratch, produced);
  *uncompressed_length = produced;
  xo_no_flags_free(scratch);
  return 0;
}

}  // extern "C"
