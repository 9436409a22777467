/*
 * Decodes, checks, repairs and measures UTF-8. decode does the real work: it looks up the lead
 * byte in lead_of, then tests each later byte against its bounds. The other readers call it again
 * and again and advance by the length it returns, which is at least 1, so their loops end and
 * agree on where characters start. append goes the other way, from scalar value to bytes.
 */
#include "platform/src/utf8.hpp"

#include <cstdint>

namespace platform::utf8 {
namespace {

// The bounds of the second byte of a sequence depend on the lead byte; they rule out overlong
// forms, surrogates and values past U+10FFFF. The later bytes are always 0x80 to 0xBF.
struct Lead {
  // 0 marks a byte that cannot start a character.
  std::size_t length;
  unsigned char second_low;
  unsigned char second_high;
};

Lead lead_of(unsigned char byte) {
  if (byte < 0x80) return {1, 0, 0};
  // Continuation bytes, and 0xC0 and 0xC1, which could only start overlong forms.
  if (byte < 0xC2) return {0, 0, 0};
  if (byte < 0xE0) return {2, 0x80, 0xBF};
  // The order of the tests matters: 0xE0 and 0xED need their own bounds and must be caught before
  // the general three-byte case.
  if (byte == 0xE0) return {3, 0xA0, 0xBF};
  if (byte == 0xED) return {3, 0x80, 0x9F};
  if (byte < 0xF0) return {3, 0x80, 0xBF};
  if (byte == 0xF0) return {4, 0x90, 0xBF};
  if (byte < 0xF4) return {4, 0x80, 0xBF};
  if (byte == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

Decoded decode(std::string_view text) {
  // Reads the first byte unchecked, so the text must not be empty.
  const auto first = static_cast<unsigned char>(text.front());
  const Lead lead = lead_of(first);
  if (lead.length == 1) return {first, 1, true};
  if (lead.length == 0) return {replacement, 1, false};

  static constexpr unsigned char kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t scalar = first & kLeadBits[lead.length];
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (i >= text.size()) return {replacement, i, false};
    const auto byte = static_cast<unsigned char>(text[i]);
    const unsigned char low = i == 1 ? lead.second_low : 0x80;
    const unsigned char high = i == 1 ? lead.second_high : 0xBF;
    // The offending byte is left out of the length, so it starts the next character: E2 82 41
    // reads as an invalid pair, then "A".
    if (byte < low || byte > high) return {replacement, i, false};
    // Each later byte adds six bits. For E2 82 AC the value goes 0x2, 0x82, 0x20AC, the euro sign.
    scalar = (scalar << 6) | (byte & 0x3F);
  }
  return {scalar, lead.length, true};
}

Decoded decode_last(std::string_view text) {
  std::size_t start = text.size() - 1;
  // A character has at most three continuation bytes, so the search goes back no further.
  for (int stepped = 0; stepped < 3 && start > 0; ++stepped) {
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
    --start;
  }
  const Decoded last = decode(text.substr(start));
  // The candidate counts only if it reaches the end. In 61 80 the step back finds "a", one byte of
  // two, so the stray 80 is reported alone.
  if (last.length == text.size() - start) return last;
  return {replacement, 1, false};
}

bool valid(std::string_view bytes) {
  while (!bytes.empty()) {
    const Decoded next = decode(bytes);
    if (!next.valid) return false;
    bytes.remove_prefix(next.length);
  }
  return true;
}

std::string lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const Decoded next = decode(bytes);
    if (next.valid) {
      out.append(bytes.substr(0, next.length));
    } else {
      // One mark per invalid sequence, not per byte. It takes three bytes, so the result can
      // outgrow the reserved size.
      append(out, replacement);
    }
    bytes.remove_prefix(next.length);
  }
  return out;
}

void append(std::string& out, char32_t scalar) {
  if ((scalar >= 0xD800 && scalar <= 0xDFFF) || scalar > 0x10FFFF) scalar = replacement;
  auto put = [&](std::uint32_t byte) { out.push_back(static_cast<char>(byte)); };
  if (scalar < 0x80) {
    put(scalar);
  } else if (scalar < 0x800) {
    put(0xC0 | (scalar >> 6));
    put(0x80 | (scalar & 0x3F));
  } else if (scalar < 0x10000) {
    put(0xE0 | (scalar >> 12));
    put(0x80 | ((scalar >> 6) & 0x3F));
    put(0x80 | (scalar & 0x3F));
  } else {
    put(0xF0 | (scalar >> 18));
    put(0x80 | ((scalar >> 12) & 0x3F));
    put(0x80 | ((scalar >> 6) & 0x3F));
    put(0x80 | (scalar & 0x3F));
  }
}

std::size_t count(std::string_view text) {
  std::size_t scalars = 0;
  for (; !text.empty(); ++scalars) text.remove_prefix(decode(text).length);
  return scalars;
}

std::string_view slice(std::string_view text, std::size_t skip, std::size_t take) {
  for (; skip > 0 && !text.empty(); --skip) text.remove_prefix(decode(text).length);
  std::size_t end = 0;
  for (; take > 0 && end < text.size(); --take) end += decode(text.substr(end)).length;
  return text.substr(0, end);
}

std::string_view cut_bytes(std::string_view text, std::size_t max_bytes) {
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t length = decode(text.substr(end)).length;
    // A character that does not fit is left out whole: "a€" cut to 3 bytes gives "a", because 1 +
    // 3 is more than 3.
    if (end + length > max_bytes) break;
    end += length;
  }
  return text.substr(0, end);
}

}  // namespace platform::utf8
