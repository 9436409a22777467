#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Unicode white space, marks and letter case. Every function is pure and may be called from any
// thread.
namespace platform::text {

// Whether the scalar value has the Unicode White_Space property: the ASCII blanks and controls
// tab to carriage return, U+0085, the no-break spaces and the other space separators, and the
// line and paragraph separators. Zero-width characters are not white space.
bool is_white_space(char32_t scalar);

// Whether the scalar value is a combining mark (general category Mn, Mc or Me), which belongs to
// the character before it.
bool is_mark(char32_t scalar);

// The text without the Unicode white space at its start, at its end, or at both.
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);
std::string_view trim(std::string_view text);

// The text without the bytes of `bytes` at its start and end: a trim by a protocol's own blanks,
// such as the space and tab of an HTTP header value.
constexpr std::string_view trim_bytes(std::string_view text, std::string_view bytes) {
  const auto first = text.find_first_not_of(bytes);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(bytes) - first + 1);
}

// Whether the text holds nothing but Unicode white space (the empty text included).
inline bool is_blank(std::string_view text) { return trim_start(text).empty(); }

// The full Unicode lower-case and upper-case mappings, the same whatever the process's locale: ß
// upper-cases to SS, İ lower-cases to i followed by U+0307, and a capital sigma lower-cases to ς at
// the end of a word. Bytes that are not UTF-8 are copied unchanged.
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// Whether the byte is an ASCII letter, A to Z or a to z; or such a letter or a digit 0 to 9.
constexpr bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_alpha(c) || (c >= '0' && c <= '9'); }

// Whether every byte of the text is printable ASCII, space to tilde, or a tab: the plain text
// that a header such as a bearer token or an idempotency key must be.
constexpr bool is_printable_ascii_or_tab(std::string_view text) {
  for (char c : text) {
    if (c != '\t' && (c < ' ' || c > '~')) return false;
  }
  return true;
}

// The text with the ASCII letters A to Z lower-cased and every other byte unchanged, whatever the
// process's locale.
std::string ascii_lower(std::string_view text);
constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the text begins with the prefix, ASCII letters matching whatever their case.
constexpr bool starts_with_ascii_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t at = 0; at < prefix.size(); ++at) {
    if (ascii_lower(text[at]) != ascii_lower(prefix[at])) return false;
  }
  return true;
}

// The value of a text of one or more ASCII digits that fits 64 bits; nothing for any other text
// (a sign, a blank, an empty text, too large a number).
std::optional<std::uint64_t> parse_decimal(std::string_view digits);

}  // namespace platform::text
