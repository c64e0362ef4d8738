// The column types of the binary protocol in one table: how a value of each type travels (its
// wire width), how long its text may be, how a parameter of the type is encoded, how a buffer of
// the type takes a value byte for byte, how a stored row steps over it, and how the converting
// decoder reads it. Unknown type codes get a row that refuses them everywhere.
#pragma once

#include <stdint.h>

#include "quarn.h"

namespace quarn {

using ParameterEncoder = void (*)(NET *net, QUARN_BIND *bind);
using ValueDecoder = void (*)(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row);

// A display maximum that is not fixed: storing rows measures the longest value.
constexpr int16_t kMeasured = -1;

// Buffer types whose values of one column type a buffer of another takes byte for byte.
enum class WireFamily : uint8_t { kNone, kShort, kLong, kDateTime, kBytes };

enum class ParameterUse : uint8_t { kRefused, kAlwaysNull, kValue };

struct BinaryType {
  // ---- as a column of a binary row
  int8_t wire_size;             // bytes of a fixed-size value; 0 length-encoded; -1 none (NULL)
  int16_t display_max;          // max_length of the column when a result is bound, or kMeasured
  ValueDecoder skip;            // steps over a stored value; null: not a result column type
  ValueDecoder read_converted;  // reads a value for the converting decoder
  WireFamily family;
  // ---- as a result buffer
  ValueDecoder fetch;   // copies a value of a compatible column; null: not a buffer type
  int8_t fetch_length;  // what *length becomes when bound (-1: the value's length)
  // ---- as a parameter buffer
  ParameterUse parameter;
  ParameterEncoder encode;
  uint8_t parameter_size;  // what buffer_length becomes (0: the application's)
  uint8_t encoded_room;    // bytes the encoded value may need (0: its length and a prefix)
  bool size_is_length;     // the value's length is parameter_size, whatever *length says
};

struct BinaryTypeTable {
  BinaryType by_code[256];
  BinaryType unknown;
};

extern const BinaryTypeTable kBinaryTypes;

// Steps over any length-encoded value: the skipper of a binding whose set-up failed.
void skip_length_encoded(QUARN_BIND *bind, QUARN_FIELD *field, unsigned char **row);

inline const BinaryType &binary_type(int32_t code) {
  return static_cast<uint32_t>(code) < 256 ? kBinaryTypes.by_code[code] : kBinaryTypes.unknown;
}

}  // namespace quarn
