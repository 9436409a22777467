/*
 * Converts between bytes and hexadecimal text, with value_of as the one judge of what counts as a
 * digit for both digit_value and decode.
 */
#include "platform/src/hex.hpp"

namespace platform::hex {
namespace {

// Gives -1 for a character that is not an accepted digit.
int value_of(char c, bool lower_only) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (!lower_only && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::uint8_t> digit_value(char c) {
  const int value = value_of(c, false);
  if (value < 0) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

std::string encode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // A plain char may be signed, and a byte above 0x7F would then give a negative index.
    const auto byte = static_cast<unsigned char>(c);
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
  }
  return out;
}

Result<std::string> decode(std::string_view digits, bool lower_only) {
  if (digits.size() % 2 != 0) return fail("hexadecimal text has an odd length");
  std::string out;
  out.reserve(digits.size() / 2);
  for (std::size_t at = 0; at < digits.size(); at += 2) {
    const int high = value_of(digits[at], lower_only);
    const int low = value_of(digits[at + 1], lower_only);
    if (high < 0 || low < 0) return fail("invalid hexadecimal digit");
    // Both values are known to be 0 to 15 here: "2f" gives 2 << 4 | 15 = 47.
    out.push_back(static_cast<char>(high << 4 | low));
  }
  return out;
}

}  // namespace platform::hex
