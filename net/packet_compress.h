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
