/*
 * Converts between bytes and base64 text in the standard or the URL alphabet. Both directions work
 * through a 24-bit group, three bytes on one side and four six-bit values on the other, with a
 * shorter last group. Strict decoding accepts one spelling for each value under the chosen
 * padding, while the lenient form takes loosely formatted text in the standard alphabet.
 */
#include "platform/src/base64.hpp"

#include <array>
#include <cstdint>

namespace platform::base64 {
namespace {

constexpr std::string_view kStandard =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrl =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::string_view letters(Alphabet alphabet) {
  return alphabet == Alphabet::standard ? kStandard : kUrl;
}

// The six-bit value of each byte in one alphabet, or -1.
using Values = std::array<int, 256>;

constexpr Values values_of(Alphabet alphabet) {
  Values values{};
  // Zero is a valid value, the one for 'A', so unknown bytes need a different mark.
  values.fill(-1);
  for (std::size_t i = 0; i < 64; ++i) {
    values[static_cast<unsigned char>(letters(alphabet)[i])] = static_cast<int>(i);
  }
  return values;
}

constexpr Values kStandardValues = values_of(Alphabet::standard);
constexpr Values kUrlValues = values_of(Alphabet::url);

const Values& values(Alphabet alphabet) {
  return alphabet == Alphabet::standard ? kStandardValues : kUrlValues;
}

std::unexpected<Error> invalid() { return fail("Invalid base64 data"); }

// Appends the bytes of a group of two to four six-bit values: one byte fewer than values.
void append_group(std::string& out, std::span<const std::uint32_t> group) {
  std::uint32_t bits = 0;
  // Missing values count as zero, so the bytes always sit at the top of the 24 bits. The values
  // 16, 16 give 0x410000, from which the loop below takes the single byte 0x41.
  for (std::size_t i = 0; i < 4; ++i) bits = bits << 6 | (i < group.size() ? group[i] : 0);
  for (std::size_t i = 0; i + 1 < group.size(); ++i) {
    out.push_back(static_cast<char>(bits >> (16 - 8 * i) & 0xFF));
  }
}

}  // namespace

std::string encode(std::string_view bytes, Alphabet alphabet, Padding padding) {
  const std::string_view digits = letters(alphabet);
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t taken = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      bits = bits << 8 | (i < taken ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    // Writes one digit more than the bytes taken. The lone byte 'A' (0x41) becomes 0x410000, whose
    // top two six-bit values are both 16, giving "QQ", and padding makes it "QQ==".
    for (std::size_t i = 0; i <= taken; ++i) out.push_back(digits[bits >> (18 - 6 * i) & 0x3F]);
    if (padding == Padding::padded) out.append(3 - taken, '=');
  }
  return out;
}

Result<std::string> decode(std::string_view text, Alphabet alphabet, Padding padding) {
  if (padding == Padding::padded) {
    if (text.size() % 4 != 0) return invalid();
    // Strips two signs at most. A third, or one further inside, stays in the text and is refused
    // by the table lookup.
    std::size_t pad = 0;
    while (pad < 2 && pad < text.size() && text[text.size() - 1 - pad] == '=') ++pad;
    text.remove_suffix(pad);
  } else if (text.size() % 4 == 1) {
    // One leftover character carries six bits, too few for a byte.
    return invalid();
  }

  const Values& table = values(alphabet);
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  for (std::size_t at = 0; at < text.size(); at += 4) {
    std::array<std::uint32_t, 4> group{};
    const std::size_t size = std::min<std::size_t>(4, text.size() - at);
    for (std::size_t i = 0; i < size; ++i) {
      const int value = table[static_cast<unsigned char>(text[at + i])];
      if (value < 0) return invalid();
      group[i] = static_cast<std::uint32_t>(value);
    }
    // A short last group must not carry bits that no byte holds, or two texts would mean one value.
    if ((size == 2 && (group[1] & 0x0F) != 0) || (size == 3 && (group[2] & 0x03) != 0)) {
      // For example, "QQ" decodes to 'A', but "QR" ends in the value 17, whose low four bits are
      // 0001, and is refused.
      return invalid();
    }
    append_group(out, std::span(group).first(size));
  }
  return out;
}

// Skips whitespace and lets '=' close a group anywhere, so padding may be absent and joined texts
// such as "QQ==QQ==" decode to "AA". Unlike decode, it ignores leftover bits and drops a single
// leftover value; any other character outside the alphabet still fails.
Result<std::string> decode_lenient(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 2);
  std::array<std::uint32_t, 4> group{};
  std::size_t size = 0;
  auto finish_group = [&] {
    // Repeated '=' signs and the final call can arrive with an empty group, which must add
    // nothing.
    if (size >= 2) append_group(out, std::span(group).first(size));
    size = 0;
  };
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      finish_group();
      continue;
    }
    const int value = kStandardValues[static_cast<unsigned char>(c)];
    if (value < 0) return invalid();
    group[size++] = static_cast<std::uint32_t>(value);
    if (size == 4) finish_group();
  }
  finish_group();
  return out;
}

}  // namespace platform::base64
