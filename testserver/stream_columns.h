// The fixed columns and values of a QUARN_TESTD STREAM reply, in text and binary form.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control_statements.h"
#include "replies.h"

namespace testd {

struct StreamColumns {
  std::vector<ColumnDef> defs;
  std::vector<std::string> text_values;    // one per column
  std::vector<std::string> binary_values;  // one per column, as a binary row carries it
};

// Column types: int, bigint, double, datetime, varchar<N> (e.g. varchar32); without types,
// `cols` columns of `width` bytes of text.
StreamColumns stream_columns(const StreamRequest& request, uint16_t charset);

}  // namespace testd
