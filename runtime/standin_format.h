// The message formatter, declared here until the strings engineer's formatter is on main.
#pragma once

#include <stdarg.h>
#include <stddef.h>

extern "C" {
size_t format_text_v(char *to, size_t size, const char *format, va_list arguments);
size_t format_text(char *to, size_t size, const char *format, ...);
}
