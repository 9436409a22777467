/*
 * Decodes UTF-8 a character at a time and builds validation and trimming on that decoder.
 * Malformed input still moves a walk on by one byte, so both loops end; validation stops there,
 * while trimming keeps the byte as text.
 */
#include "model/src/unicode.hpp"

namespace zarno::model {

namespace {
constexpr Utf8Char kInvalid{0xFFFD, 1, false};
}  // namespace

Utf8Char next_char(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1, true};

  std::size_t size = 0;
  char32_t value = 0;
  // The smallest value that needs this many bytes: E0 80 80 decodes to 0, below 0x800, and is
  // refused as overlong.
  char32_t least = 0;
  // C0 and C1 are left out because they could begin only overlong forms.
  if (lead >= 0xC2 && lead <= 0xDF) {
    size = 2, value = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    size = 3, value = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    size = 4, value = lead & 0x07, least = 0x10000;
  } else {
    return kInvalid;
  }
  if (text.size() < size) return kInvalid;
  for (std::size_t i = 1; i < size; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return kInvalid;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte(i) & 0x3F);
  }
  if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return kInvalid;
  }
  return {value, size, true};
}

bool is_valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const Utf8Char c = next_char(text);
    if (!c.valid) return false;
    text.remove_prefix(c.size);
  }
  return true;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view trim_white_space(std::string_view text) {
  // Leading white space is skipped a character at a time; trailing white space is found by
  // walking forward and remembering where the last other character ended.
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Utf8Char c = next_char(text.substr(begin));
    if (!is_white_space(c.value)) break;
    begin += c.size;
  }
  // For text that is all white space this stays at `begin`, which gives an empty result.
  std::size_t end = begin;
  for (std::size_t at = begin; at < text.size();) {
    const Utf8Char c = next_char(text.substr(at));
    at += c.size;
    if (!is_white_space(c.value)) end = at;
  }
  return text.substr(begin, end - begin);
}

}  // namespace zarno::model
