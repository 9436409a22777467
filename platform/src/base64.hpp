#pragma once

#include <string>
#include <string_view>

#include "platform/src/error.hpp"

// Base64 in its standard and URL-safe alphabets. Every function is pure and may be called from any
// thread.
namespace platform::base64 {

// The standard alphabet ends in "+" and "/", the URL-safe one in "-" and "_".
enum class Alphabet { standard, url };

// Whether the text ends in "=" signs up to a multiple of four characters.
enum class Padding { padded, unpadded };

// The Base64 text of the bytes on one line.
std::string encode(std::string_view bytes, Alphabet alphabet = Alphabet::standard,
                   Padding padding = Padding::padded);

// The bytes of a Base64 text in exactly the form that `encode` writes with the same settings: no
// white space, padding as asked, and no set bits beneath the padding. Anything else fails with
// "Invalid base64 data".
Result<std::string> decode(std::string_view text, Alphabet alphabet = Alphabet::standard,
                           Padding padding = Padding::padded);

// The bytes of a standard Base64 text as mail bodies carry it: spaces, tabs and line ends are
// skipped, "=" ends the current group of four, padding is optional and a single character left
// over at the end is dropped. Only a character outside the alphabet fails.
Result<std::string> decode_lenient(std::string_view text);

}  // namespace platform::base64
