/*
 * Prints a query result as an aligned table or as escaped tab-separated rows. print_result first
 * copies each row out of the result, because a column's width is known only after the last row,
 * and then prints from the copies in both modes. The helpers only format: print_line draws a rule
 * and print_cells a row, both from the same widths.
 */
#include "output.h"

#include <string>
#include <vector>

namespace {

// Batch values: tab, newline, backslash and NUL are escaped so that one row stays one line.
std::string escape_batch(const char *value, size_t length) {
  std::string s;
  for (size_t i = 0; i < length; i++) {
    switch (value[i]) {
      case '\t': s += "\\t"; break;
      case '\n': s += "\\n"; break;
      case '\\': s += "\\\\"; break;
      case '\0': s += "\\0"; break;
      default: s += value[i];
    }
  }
  return s;
}

// Each column gets two dashes more than its width, for the spaces print_cells puts around a value:
// widths 2 and 4 give +----+------+.
void print_line(FILE *out, const std::vector<size_t> &widths) {
  fputc('+', out);
  for (size_t w : widths) {
    for (size_t i = 0; i < w + 2; i++) fputc('-', out);
    fputc('+', out);
  }
  fputc('\n', out);
}

void print_cells(FILE *out, const std::vector<std::string> &cells, const std::vector<size_t> &widths,
                 const std::vector<bool> &right) {
  fputc('|', out);
  for (size_t i = 0; i < cells.size(); i++) {
    // The widths must be at least the cell sizes, or this unsigned subtraction wraps; print_result
    // ensures it by taking the maximum over what it prints.
    size_t pad = widths[i] - cells[i].size();
    fputc(' ', out);
    // An empty string printed with field width pad yields the padding: 7 in a column of width 3
    // becomes two spaces and 7 when right-aligned.
    if (right[i]) fprintf(out, "%*s%s", static_cast<int>(pad), "", cells[i].c_str());
    else fprintf(out, "%s%*s", cells[i].c_str(), static_cast<int>(pad), "");
    fputs(" |", out);
  }
  fputc('\n', out);
}

}  // namespace

void print_result(FILE *out, QUARN_RES *result, const OutputStyle &style) {
  uint32_t n = quarn_num_fields(result);
  QUARN_FIELD *fields = quarn_fetch_fields(result);
  std::vector<std::string> names(n);
  std::vector<bool> right(n);
  for (uint32_t i = 0; i < n; i++) {
    names[i] = fields[i].name ? fields[i].name : "";
    right[i] = IS_NUM_FIELD(&fields[i]) || fields[i].type == TYPE_NUMERIC || fields[i].type == TYPE_DECIMAL;
  }
  std::vector<std::vector<std::string>> rows;
  while (QUARN_ROW row = quarn_fetch_row(result)) {
    uint32_t *lengths = quarn_fetch_lengths(result);
    std::vector<std::string> cells(n);
    for (uint32_t i = 0; i < n; i++) {
      // A null pointer marks SQL NULL. Other values are taken by length, since they may contain
      // NUL bytes.
      if (!row[i]) cells[i] = "NULL";
      else if (style.table) cells[i].assign(row[i], lengths[i]);
      else cells[i] = escape_batch(row[i], lengths[i]);
    }
    rows.push_back(std::move(cells));
  }
  if (!style.table) {
    if (style.column_names) {
      for (uint32_t i = 0; i < n; i++) fprintf(out, "%s%s", i ? "\t" : "", names[i].c_str());
      fputc('\n', out);
    }
    for (const auto &r : rows) {
      for (uint32_t i = 0; i < n; i++) {
        if (i) fputc('\t', out);
        fwrite(r[i].data(), 1, r[i].size(), out);
      }
      fputc('\n', out);
    }
    return;
  }
  std::vector<size_t> widths(n, 0);
  for (uint32_t i = 0; i < n; i++) {
    if (style.column_names) widths[i] = names[i].size();
    for (const auto &r : rows) widths[i] = std::max(widths[i], r[i].size());
  }
  print_line(out, widths);
  if (style.column_names) {
    print_cells(out, names, widths, std::vector<bool>(n, false));
    print_line(out, widths);
  }
  for (const auto &r : rows) print_cells(out, r, widths, right);
  print_line(out, widths);
}
