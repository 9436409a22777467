#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reading UTF-8 text scalar by scalar. Every function is pure and may be called from any thread.
namespace platform::utf8 {

// The scalar value that stands in for bytes that are not UTF-8.
inline constexpr char32_t replacement = U'\uFFFD';

// The first character of a non-empty text: its scalar value and the number of bytes it takes. A
// byte sequence that is not UTF-8 reads as `replacement`, with `valid` false and a length that
// covers the longest start of a well-formed sequence (at least one byte), so that every invalid
// stretch is counted and replaced the same way by every function below.
struct Decoded {
  char32_t scalar;
  std::size_t length;
  bool valid;
};
Decoded decode(std::string_view text);

// The last character of a non-empty text, read as `decode` would have read it going forwards.
Decoded decode_last(std::string_view text);

// Whether the bytes are well-formed UTF-8 (no surrogates, no overlong forms, nothing past
// U+10FFFF).
bool valid(std::string_view bytes);

// The bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string lossy(std::string_view bytes);

// Appends the UTF-8 form of a scalar value; a surrogate or a value past U+10FFFF appends U+FFFD.
void append(std::string& out, char32_t scalar);

// The number of scalar values in the text; an invalid sequence counts as one.
std::size_t count(std::string_view text);

// The text after its first `skip` scalar values, cut after the next `take` ones: a page of the text
// counted in characters. Either count may run past the end.
std::string_view slice(std::string_view text, std::size_t skip, std::size_t take);

// The first `take` scalar values of the text (all of it when it is shorter).
inline std::string_view prefix(std::string_view text, std::size_t take) {
  return slice(text, 0, take);
}

// The longest start of the text that is at most `max_bytes` long and does not end inside a
// character.
std::string_view cut_bytes(std::string_view text, std::size_t max_bytes);

}  // namespace platform::utf8
