#pragma once

#include <cstddef>
#include <string_view>

namespace zarno::model {

// One character read from UTF-8 text. A byte that begins no well-formed sequence reads as a
// character of its own: U+FFFD, one byte long, with `valid` false, so that a walk over any bytes
// ends.
struct Utf8Char {
  char32_t value;
  std::size_t size;
  bool valid;
};

// The character at the start of `text`, which must not be empty.
Utf8Char next_char(std::string_view text);

// Whether every byte of `text` belongs to a well-formed UTF-8 sequence (no surrogates, no
// overlong forms, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The Unicode white-space characters: the ASCII tab, line feed, vertical tab, form feed, carriage
// return and space, and U+0085, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F
// and U+3000.
bool is_white_space(char32_t c);

// The text without the white space (as above) at either end.
std::string_view trim_white_space(std::string_view text);

}  // namespace zarno::model
