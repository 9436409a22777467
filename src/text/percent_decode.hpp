#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/src/percent.hpp"

// Reading percent-escapes in texts that arrive from outside: Content-ID references and the query
// of the sign-in callback. Pure; any thread may call it.
namespace zarno::text {

// What a "%" that is not followed by two hexadecimal digits, or bytes that are not UTF-8, do to
// the result: make it none, or stand as they are (the "%" kept, each invalid sequence replaced by
// U+FFFD).
enum class Escapes { strict, lenient };

// The text with every "%" and two hexadecimal digits replaced by the byte they spell, and "+" read
// as `plus` says. Strict decoding gives none for a malformed escape or a result that is not UTF-8;
// lenient decoding always gives a text.
std::optional<std::string> percent_decode(std::string_view text, platform::percent::Plus plus,
                                          Escapes escapes);

}  // namespace zarno::text
