// The help listing and the variable listing of an option table, on standard output.
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "config/getopt_internal.h"

namespace {

// Together with the width of 57 this limits a wrapped comment line to 79 characters.
constexpr unsigned kCommentColumn = 22;
constexpr unsigned kCommentWidth = 57;
// Lines the values up under the word Value in the heading, which starts after 34 characters.
constexpr unsigned kValueColumn = 34;

bool is_text_type(uint32_t type) { return type == OPT_TYPE_STR || type == OPT_TYPE_STR_ALLOC; }

void pad_to(unsigned *column, unsigned target) {
  for (; *column < target; (*column)++) putchar(' ');
}

void print_comment(const char *comment) {
  const char *p = comment;
  size_t left = strlen(p);
  while (left > kCommentWidth) {
    const char *cut = nullptr;
    // Starts at position 57, so a space right behind 57 characters still allows a full line. The
    // space at the cut is dropped, and because p itself is not tried, each round moves forward.
    for (const char *q = p + kCommentWidth; q > p; q--)
      if (*q == ' ') {
        cut = q;
        break;
      }
    if (!cut) break;  // one piece without a space: printed whole below
    fwrite(p, 1, static_cast<size_t>(cut - p), stdout);
    putchar('\n');
    for (unsigned i = 0; i < kCommentColumn; i++) putchar(' ');
    p = cut + 1;
    left = strlen(p);
  }
  fputs(p, stdout);
  putchar('\n');
}

// Bit i stands for name i, so the value 5 (binary 101) prints the first and third names with a
// comma between them.
void print_set(const OPTION_DEF *row, uint64_t bits) {
  if (!bits || !row->typelib) {
    fputs("(No default value)", stdout);
    return;
  }
  bool first = true;
  for (unsigned i = 0; i < 64 && i < row->typelib->count; i++) {
    if (!(bits & (uint64_t{1} << i))) continue;
    if (!first) putchar(',');
    fputs(keyword_name(row->typelib, i), stdout);
    first = false;
  }
}

}  // namespace

extern "C" void xo_print_help(const OPTION_DEF *options) {
  for (const OPTION_DEF *row = options; row && row->id; row++) {
    unsigned column;
    // An id below 256 is also the option's letter. column follows the printed width by hand: two
    // spaces, dash, letter, and a comma with a space make 6.
    if (row->id < 256) {
      printf("  -%c%s", static_cast<char>(row->id), row->name ? ", " : "  ");
      column = 6;
    } else {
      fputs("  ", stdout);
      column = 2;
    }
    if (row->name) {
      printf("--%s", row->name);
      column += 2 + static_cast<unsigned>(strlen(row->name));
      const uint32_t type = row->var_type & OPT_TYPE_MASK;
      if (type == OPT_TYPE_NO_ARG || type == OPT_TYPE_BOOL) {
        putchar(' ');
        column++;
      } else {
        const char *shape = is_text_type(type) ? "=name" : "=#";
        if (row->arg_type == ARG_OPTIONAL) {
          printf("[%s] ", shape);
          // The 3 covers both brackets and the space.
          column += static_cast<unsigned>(strlen(shape)) + 3;
        } else {
          printf("%s ", shape);
          // For the letter p and the name port with a required number, 6 + 6 + 3 gives 15, so
          // pad_to adds 7 spaces before the comment.
          column += static_cast<unsigned>(strlen(shape)) + 1;
        }
      }
    }
    // A width of exactly 22 still leaves the comment on this line; a wider one moves it to a line
    // of its own, padded from 0.
    if (column > kCommentColumn && row->comment) {
      putchar('\n');
      column = 0;
    }
    if (row->comment) {
      pad_to(&column, kCommentColumn);
      print_comment(row->comment);
    } else {
      putchar('\n');
    }
  }
}

// Reads the variables themselves, so after handle_options it shows the settings in force rather
// than the defaults.
extern "C" void xo_print_variables(const OPTION_DEF *options) {
  fputs("\nVariables (--variable-name=value)\n", stdout);
  fputs("and boolean options {FALSE|TRUE}  Value (after reading options)\n", stdout);
  fputs("--------------------------------- -----------------------------\n", stdout);
  for (const OPTION_DEF *row = options; row && row->id; row++) {
    const void *value = row->value;
    if ((row->var_type & OPT_ASK_ADDR) && getopt_get_addr_hook) {
      int error = 0;
      // Asks with an empty key. A hook error makes the row be skipped, like one without a
      // variable.
      value = getopt_get_addr_hook("", 0, row, &error);
      if (error) value = nullptr;
    }
    if (!value || !row->name) continue;
    printf("%s ", row->name);
    unsigned column = static_cast<unsigned>(strlen(row->name)) + 1;
    // A name of 33 or more characters gets no padding, only the single space printed with it.
    pad_to(&column, kValueColumn);
    switch (row->var_type & OPT_TYPE_MASK) {
      case OPT_TYPE_BOOL:
        fputs(*static_cast<const xo_bool *>(value) ? "TRUE" : "FALSE", stdout);
        break;
      case OPT_TYPE_INT:
      case OPT_TYPE_LONG:
        printf("%" PRId32, *static_cast<const int32_t *>(value));
        break;
      case OPT_TYPE_UINT:
        printf("%" PRId32, *static_cast<const int32_t *>(value));
        break;
      case OPT_TYPE_ULONG:
        printf("%" PRIu32, *static_cast<const uint32_t *>(value));
        break;
      case OPT_TYPE_LL:
        printf("%" PRId64, *static_cast<const int64_t *>(value));
        break;
      case OPT_TYPE_ULL:
        printf("%" PRIu64, *static_cast<const uint64_t *>(value));
        break;
      case OPT_TYPE_STR:
      case OPT_TYPE_STR_ALLOC: {
        // The variable is itself a char pointer, so value is the address of that pointer and has
        // to be followed once before the text can be tested for null.
        const char *text = *static_cast<char *const *>(value);
        fputs(text ? text : "(No default value)", stdout);
        break;
      }
      case OPT_TYPE_ENUM:
        fputs(keyword_name(row->typelib, *static_cast<const uint32_t *>(value)), stdout);
        break;
      case OPT_TYPE_SET:
        print_set(row, *static_cast<const uint64_t *>(value));
        break;
      case OPT_TYPE_DOUBLE:
        printf("%g", *static_cast<const double *>(value));
        break;
      default:
        fputs("(Disabled)", stdout);
        break;
    }
    putchar('\n');
  }
}
