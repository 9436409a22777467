/*
 * Cuts texts into lines and words and joins parts again. The cut pieces are views into the
 * caller's text, which must outlive them; `joined` makes a new string.
 */
#include "src/text/words.hpp"

#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"

namespace zarno::text {

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> result;
  for (;;) {
    const auto end = text.find('\n');
    result.push_back(text.substr(0, end));
    // With no line feed left, substr has taken the whole rest, so there is at least one line in
    // the result.
    if (end == std::string_view::npos) return result;
    text.remove_prefix(end + 1);
  }
}

std::vector<std::string_view> words(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> result;
  std::size_t start = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto next = platform::utf8::decode(text.substr(at));
    // Separators are compared only below 0x80, because the cast to char would cut a larger scalar
    // down: U+012C would pass for ",", which is 0x2C.
    const bool separator =
        next.valid && (platform::text::is_white_space(next.scalar) ||
                       (next.scalar < 0x80 && separators.contains(static_cast<char>(next.scalar))));
    if (separator) {
      // Between neighbouring separators `at` equals `start`, so no empty word is added.
      if (at > start) result.push_back(text.substr(start, at - start));
      start = at + next.length;
    }
    at += next.length;
  }
  if (at > start) result.push_back(text.substr(start, at - start));
  return result;
}

std::string joined(std::span<const std::string> parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace zarno::text
