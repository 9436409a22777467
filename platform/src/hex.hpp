#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"

// Bytes as hexadecimal digits. Every function is pure and may be called from any thread.
namespace platform::hex {

// The value of one hexadecimal digit of either case, or nothing when the character is not one.
std::optional<std::uint8_t> digit_value(char c);

// Each byte as two lower-case hexadecimal digits.
std::string encode(std::string_view bytes);

// The bytes that a text of hexadecimal digits spells, two digits a byte. A text of odd length or
// with a character that is not a digit fails. `lower_only` refuses upper-case digits, for texts
// that are only ever written by `encode`.
Result<std::string> decode(std::string_view digits, bool lower_only = false);

}  // namespace platform::hex
