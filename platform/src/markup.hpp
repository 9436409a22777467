#pragma once

#include <string>
#include <string_view>

// Escaping text for HTML and XML. Pure; any thread may call it.
namespace platform::markup {

// The characters that text in element content must escape; attribute values written in double
// quotes add `"`, and those in single quotes add `'`.
inline constexpr std::string_view content = "&<>";
inline constexpr std::string_view double_quoted = "&<>\"";
inline constexpr std::string_view all = "&<>\"'";

// Appends the text with each of `specials` (any of & < > " ') written as its character reference;
// every other byte is copied as it is.
void append_escaped(std::string& out, std::string_view text, std::string_view specials = all);

// The text with each of `specials` written as its character reference.
std::string escaped(std::string_view text, std::string_view specials = all);

}  // namespace platform::markup
