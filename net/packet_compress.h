// zlib compression of whole packet payloads.
#pragma once

#include <stddef.h>

namespace quarn {

// Compresses data[0..length) into out (room for length bytes). When the payload is shorter
// than NET_MIN_COMPRESS_LENGTH or does not shrink, out gets the data as is, *body_length =
// length and *uncompressed_length = 0; else *body_length is the compressed size and
// *uncompressed_length = length.
void compress_into(const unsigned char *data, size_t length, unsigned char *out,
                   size_t *body_length, size_t *uncompressed_length);

}  // namespace quarn

struct st_net;

namespace quarn {

// The inflate state of one connection, kept with its packet buffer (net_end releases it) so
// that each compressed packet costs a reset instead of a set-up and tear-down of zlib.
struct Inflater;

// The connection's inflater, made on first use; null when memory runs out.
Inflater *inflater_of(struct st_net *net);
// Room for `length` compressed bytes in the inflater's input buffer, or null.
unsigned char *inflater_input(Inflater *inflater, size_t length);
// Inflates the `length` bytes of the input buffer into out (room for *out_length bytes);
// *out_length becomes the bytes produced. False when the stream is broken, incomplete or
// longer than the room.
bool inflate_input(Inflater *inflater, size_t length, unsigned char *out, size_t *out_length);
// Ends an inflater (null is ignored).
void inflater_free(Inflater *inflater);

}  // namespace quarn
