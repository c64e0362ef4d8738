// The white space the number parsers skip before a number: space, tab, line feed, vertical
// tab, form feed and carriage return (the space class of latin1, the default character set).
#pragma once

namespace quarn {

constexpr bool default_is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace quarn
