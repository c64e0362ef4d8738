// The message formatter: a small printf for every message the library builds (error texts,
// hash texts). It never writes past the buffer and always terminates it.
#pragma once

#include <stdarg.h>
#include <stddef.h>

extern "C" {

// Writes at most size - 1 bytes and a NUL (nothing at all when size is 0); returns the bytes
// written before the NUL. Conversions: %s (at most the precision; null prints "(null)"),
// %d %u %x (width, '0' padding, 'l' reads a long, "ll" a long long, 'z' a size_t), %c, %b
// (precision bytes copied as they are), and %% (or any other letter) printing one '%'. A '-'
// flag is accepted and ignored; width and precision may be '*'. A number that does not fit the
// remaining room ends the output where it would have started.
size_t format_text_v(char *to, size_t size, const char *format, va_list args);
size_t format_text(char *to, size_t size, const char *format, ...);
}
