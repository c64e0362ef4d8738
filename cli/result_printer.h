// Printing one result: an aligned table, tab-separated rows, or one "name: value" line per
// column (vertical). Rows are printed as they are fetched, so a streamed result (quarn_use_result)
// needs no more memory than its current row; only a stored table is read twice, to find its
// column widths first.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <atomic>

#include "display_width.h"
#include "quarn.h"

enum class OutputMode { table, tabbed, vertical };

struct OutputStyle {
  OutputMode mode = OutputMode::tabbed;
  bool column_names = true;
  bool raw = false;       // tab-separated values written without escapes
  bool terminal = false;  // the output is a terminal: control characters shown escaped
};

// Prints every row of the result and returns how many were printed. stored: the result came
// from quarn_store_result (table widths from the values; otherwise from the column definitions).
// Printing stops, while rows are still read to the end, once *stop turns true.
uint64_t print_result(FILE *out, QUARN_RES *result, bool stored, const OutputStyle &style,
                      TextEncoding connection_encoding, const std::atomic<bool> *stop);
