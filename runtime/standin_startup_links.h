// Calls of start-up into other engineers' code, declared here until their headers are on main:
// the file layer's open counters and intern_filename (strings), reset_charset_registry
// (charsets), client_errors (session).
#pragma once

#include <stdint.h>

extern "C" {
extern uint32_t xo_file_opened;
extern uint32_t xo_stream_opened;
char *intern_filename(char *to, const char *from);
void reset_charset_registry(void);
extern const char *client_errors[];
}
