// The option-file reader: one file (with its include directives) at a time, handing every
// group header and option line to a handler.
#pragma once

#include <stddef.h>

namespace quarn::cfg {

// White space of option files: Latin-1's 9 to 13, 32 and 160.
inline bool latin1_space(unsigned char c) { return (c >= 9 && c <= 13) || c == 32 || c == 160; }

// Called with a null option at every group header and with "--name" or "--name=value" for
// every option line; non-zero stops the reading as a file error.
typedef int (*OptionHandler)(void *context, const char *group, const char *option);

// Parses one option line (leading white space already skipped) into "--name[=value]"; false
// when it does not fit out_size.
bool parse_option_line(const char *line, char *out, size_t out_size);

}  // namespace quarn::cfg

extern "C" {

// Reads directory + file_name + extension (directory and extension may be null). Returns 0 when
// read or skipped, 1 when it cannot be opened, -1 on a file error (reported on standard error).
int read_option_file(quarn::cfg::OptionHandler handler, void *context, const char *directory,
                     const char *extension, const char *file_name, int depth);

// Reads conf_file in directory with each extension to try; a missing file is no error. Returns
// 0, or -1 on a file error.
int find_option_file(quarn::cfg::OptionHandler handler, void *context, const char *directory,
                     const char *conf_file);
}
