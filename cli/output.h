// Printing results: an aligned table, or tab-separated rows in batch mode.
#pragma once

#include <stdio.h>

#include "quarn.h"

struct OutputStyle {
  bool table;
  bool column_names;
};

void print_result(FILE *out, QUARN_RES *result, const OutputStyle &style);
