/*
 * Turns a result set into text in one of three layouts. The constructor prepares a Column for each
 * field, with its encoding, escaper and heading width; run then settles the table widths, writes
 * the heading and hands each row to the method for its layout. Table and vertical text gathers in
 * line_, tabbed rows in rows_, and a failed write of either sets write_failed_. That flag or the
 * caller's stop flag ends the printing but not the fetching.
 */
#include "result_printer.h"

#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "value_text.h"

namespace {

// Widest cell a streamed table gives a column whose definition declares more.
constexpr size_t kStreamedWidthCap = 256;
constexpr size_t kWriteChunk = 64 * 1024;
constexpr uint32_t kNotNullFlag = 1;  // the server's NOT NULL column flag

struct Column {
  std::string name;  // escaped for the output
  size_t name_cells = 0;
  size_t width = 0;    // cells
  bool right = false;  // numbers are aligned to the right
  TextEncoding encoding = TextEncoding::single_byte;
  std::unique_ptr<ValueEscaper> escaper;
};

// Turns a declared length in bytes into characters by taking the widest character assumed for the
// encoding: 30 bytes of utf8 count as 10.
size_t bytes_per_character(TextEncoding e) {
  switch (e) {
    case TextEncoding::utf8:
    case TextEncoding::eucjp:
      return 3;
    case TextEncoding::sjis:
    case TextEncoding::double_byte:
      return 2;
    default:
      return 1;
  }
}

// A line break inside a table cell would tear the borders apart, so only that mode asks for
// one_line.
EscapeRule rule_for(const OutputStyle &style) {
  EscapeRule r;
  switch (style.mode) {
    case OutputMode::table:
      r.one_line = true;
      break;
    case OutputMode::tabbed:
      r.separators = !style.raw;
      r.controls = style.terminal;
      break;
    case OutputMode::vertical:
      r.controls = style.terminal;
      break;  // line breaks are kept
  }
  return r;
}

class Printer {
 public:
  Printer(FILE *out, QUARN_RES *result, const OutputStyle &style, TextEncoding connection)
      : out_(out), result_(result), style_(style) {
    n_ = quarn_num_fields(result);
    QUARN_FIELD *fields = quarn_fetch_fields(result);
    EscapeRule rule = rule_for(style);
    columns_.resize(n_);
    for (uint32_t i = 0; i < n_; i++) {
      Column &c = columns_[i];
      const QUARN_FIELD &f = fields[i];
      c.encoding = f.charsetnr ? encoding_of_charset_number(f.charsetnr) : connection;
      // Fields marked binary that are not numeric are handled as text in the connection's
      // encoding.
      if (f.charsetnr == CHARSET_BINARY_NUMBER && !IS_NUM_FIELD(&f)) c.encoding = connection;
      c.escaper = std::make_unique<ValueEscaper>(rule, c.encoding);
      TextEncoding name_encoding = connection;
      ValueEscaper names(rule, name_encoding);
      names.append(&c.name, f.name ? f.name : "", f.name ? f.name_length : 0);
      c.name_cells = text_cells(c.name.data(), c.name.size(), name_encoding);
      c.right = IS_NUM_FIELD(&f) || f.type == TYPE_NUMERIC || f.type == TYPE_DECIMAL;
      if (style.mode == OutputMode::table) {
        c.width = style.column_names ? c.name_cells : 0;
        size_t declared = f.length / bytes_per_character(c.encoding);
        // A column that may hold nulls needs room for the four letters of NULL.
        if (!(f.flags & kNotNullFlag)) declared = std::max<size_t>(declared, 4);
        declared_.push_back(std::min(declared, kStreamedWidthCap));
      }
    }
  }

  // stored may be true only for a result that can be rewound, because measure reads it to the end
  // first. stop may be null.
  uint64_t run(bool stored, const std::atomic<bool> *stop) {
    if (style_.mode == OutputMode::table) {
      if (stored) {
        measure();
      } else {
        // A streamed result cannot be measured ahead, so a value wider than this pushes its border
        // out instead of being cut.
        for (uint32_t i = 0; i < n_; i++)
          columns_[i].width = std::max(columns_[i].width, declared_[i]);
      }
      rule_line();
      if (style_.column_names) {
        line_ += '|';
        for (auto &c : columns_) cell(c.name, c.name_cells, c.width, false);
        line_ += '\n';
        flush_line();
        rule_line();
      }
    } else if (style_.mode == OutputMode::tabbed && style_.column_names) {
      for (uint32_t i = 0; i < n_; i++) {
        if (i) line_ += '\t';
        line_ += columns_[i].name;
      }
      line_ += '\n';
      flush_line();
    }
    write_out();  // the heading goes before the rows
    uint64_t rows = 0;
    bool printing = true;
    while (QUARN_ROW row = quarn_fetch_row(result_)) {
      // Ctrl-C, or a pager that was quit: the rest of the rows are read but not shown.
      if (printing && ((stop && stop->load()) || write_failed_)) printing = false;
      // rows is raised below this check, so the count returned leaves out rows that were fetched
      // but not shown.
      if (!printing) continue;
      const uint32_t *lengths = quarn_fetch_lengths(result_);
      rows++;
      switch (style_.mode) {
        case OutputMode::table:
          table_row(row, lengths);
          break;
        case OutputMode::tabbed:
          tabbed_row(row, lengths);
          break;
        case OutputMode::vertical:
          vertical_row(row, lengths, rows);
          break;
      }
    }
    // Rows below the chunk size may still wait in rows_. The heading left line_ before the first
    // row, so the two buffers cannot come out in the wrong order.
    write_rows();
    // Without rows and without a heading the top rule is already the whole table, so no second one
    // is drawn.
    if (style_.mode == OutputMode::table && (rows || style_.column_names)) rule_line();
    write_out();
    return rows;
  }

 private:
  // Widths come from the escaped text, since that is what table_row prints; values that need no
  // escaping are measured in place, without a copy. The final seek lets run fetch the same rows
  // again.
  void measure() {
    std::string scratch;
    while (QUARN_ROW row = quarn_fetch_row(result_)) {
      const uint32_t *lengths = quarn_fetch_lengths(result_);
      for (uint32_t i = 0; i < n_; i++) {
        Column &c = columns_[i];
        size_t cells = 4;  // NULL
        if (row[i]) {
          if (c.escaper->unchanged(row[i], lengths[i])) {
            cells = text_cells(row[i], lengths[i], c.encoding);
          } else {
            scratch.clear();
            c.escaper->append(&scratch, row[i], lengths[i]);
            cells = text_cells(scratch.data(), scratch.size(), c.encoding);
          }
        }
        c.width = std::max(c.width, cells);
      }
    }
    quarn_data_seek(result_, 0);
  }

  // Rows are collected and written in large pieces; a terminal gets each line at once.
  void flush_line() {
    if (style_.terminal || line_.size() >= kWriteChunk) write_out();
  }
  void write_out() {
    if (!line_.empty() && fwrite(line_.data(), 1, line_.size(), out_) != line_.size())
      write_failed_ = true;
    // Cleared even when the write failed, so the same text is not tried again.
    line_.clear();
  }

  void rule_line() {
    line_ += '+';
    for (auto &c : columns_) {
      // The 2 stands for the spaces that cell puts on both sides of the text.
      line_.append(c.width + 2, '-');
      line_ += '+';
    }
    line_ += '\n';
    flush_line();
  }

  void cell(const std::string &text, size_t cells, size_t width, bool right) {
    // Both are unsigned, so a value wider than its column must be caught here or the padding would
    // wrap to a huge number.
    size_t pad = width > cells ? width - cells : 0;
    line_ += ' ';
    if (right) line_.append(pad, ' ');
    line_ += text;
    if (!right) line_.append(pad, ' ');
    line_ += " |";
  }

  void table_row(QUARN_ROW row, const uint32_t *lengths) {
    line_ += '|';
    for (uint32_t i = 0; i < n_; i++) {
      Column &c = columns_[i];
      value_.clear();
      if (row[i])
        c.escaper->append(&value_, row[i], lengths[i]);
      else
        value_ = "NULL";
      // The width is measured again on the escaped text. NULL goes to the left even in a numeric
      // column.
      cell(value_, text_cells(value_.data(), value_.size(), c.encoding), c.width,
           c.right && row[i]);
    }
    line_ += '\n';
    flush_line();
  }

  // Tab-separated rows go straight into a buffer of their own, flushed in large pieces.
  void tabbed_row(QUARN_ROW row, const uint32_t *lengths) {
    size_t need = 1;
    // Reserves four output bytes for each input byte, plus a tab and NULL, plus the line end
    // counted above. Lengths 3 and 0 need 1 + 17 + 5 = 23 bytes. The escaper is given no limit
    // when it writes, so a longer escape form would need a larger factor.
    for (uint32_t i = 0; i < n_; i++) need += 4 * static_cast<size_t>(lengths[i]) + 5;
    if (rows_.size() - rows_used_ < need) {
      // Waiting rows go out first, so resizing has nothing to preserve.
      write_rows();
      if (rows_.size() < need) rows_.resize(std::max(need, kWriteChunk * 2));
    }
    // Taken after the resize, which may move the buffer.
    char *p = rows_.data() + rows_used_;
    for (uint32_t i = 0; i < n_; i++) {
      if (i) *p++ = '\t';
      if (row[i]) {
        p = columns_[i].escaper->write(p, row[i], lengths[i]);
      } else {
        memcpy(p, "NULL", 4);
        p += 4;
      }
    }
    *p++ = '\n';
    rows_used_ = static_cast<size_t>(p - rows_.data());
    if (style_.terminal || rows_used_ >= kWriteChunk) write_rows();
  }

  void write_rows() {
    if (rows_used_ && fwrite(rows_.data(), 1, rows_used_, out_) != rows_used_) write_failed_ = true;
    rows_used_ = 0;
  }

  void vertical_row(QUARN_ROW row, const uint32_t *lengths, uint64_t number) {
    // Found at the first row and then kept. No name is wider, so the subtraction that pads the
    // names cannot wrap.
    if (name_width_ == 0)
      for (auto &c : columns_) name_width_ = std::max(name_width_, c.name_cells);
    std::string title = " " + std::to_string(number) + ". row ";
    // The title " 1. row " has 8 characters, which leaves 52 stars, 26 on each side; an odd star
    // goes in front.
    size_t stars = title.size() < 60 ? (60 - title.size()) : 0;
    line_.append(stars / 2 + stars % 2, '*');
    line_ += title;
    line_.append(stars / 2, '*');
    line_ += '\n';
    for (uint32_t i = 0; i < n_; i++) {
      Column &c = columns_[i];
      line_.append(name_width_ - c.name_cells, ' ');
      line_ += c.name;
      line_ += ": ";
      if (row[i])
        c.escaper->append(&line_, row[i], lengths[i]);
      else
        line_ += "NULL";
      line_ += '\n';
    }
    flush_line();
  }

  FILE *out_;
  QUARN_RES *result_;
  // Held by reference, so the caller's style must outlive the printer.
  const OutputStyle &style_;
  uint32_t n_ = 0;
  std::vector<Column> columns_;
  std::vector<size_t> declared_;
  size_t name_width_ = 0;
  bool write_failed_ = false;
  std::string line_, value_;
  std::vector<char> rows_;
  size_t rows_used_ = 0;
};

}  // namespace

uint64_t print_result(FILE *out, QUARN_RES *result, bool stored, const OutputStyle &style,
                      TextEncoding connection_encoding, const std::atomic<bool> *stop) {
  Printer printer(out, result, style, connection_encoding);
  return printer.run(stored, stop);
}
