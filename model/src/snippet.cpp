#include "model/src/snippet.hpp"

#include <algorithm>

#include "platform/src/text.hpp"
#include "platform/src/utf8.hpp"

namespace zarno::model {

namespace {

constexpr std::size_t kMaxCharacters = 200;
// What the spacing pass needs to write: a leading space, the kept characters (four bytes at most
// each) and a few bytes more, so that the cut sees the same characters and the same trailing space
// as over the whole text. A body of many kilobytes is thus not copied whole for 200 characters.
constexpr std::size_t kSpacedBytes = 1 + kMaxCharacters * 4 + 8;

bool is_invisible(char32_t c) {
  return c == 0xAD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

}  // namespace

std::optional<std::string> clean_snippet(std::optional<std::string_view> snippet) {
  if (!snippet) return std::nullopt;
  std::string spaced;
  spaced.reserve(std::min(snippet->size(), kSpacedBytes + 4));
  bool after_space = false;
  for (std::string_view rest = *snippet; !rest.empty() && spaced.size() < kSpacedBytes;) {
    const platform::utf8::Decoded c = platform::utf8::decode(rest);
    const std::string_view bytes = rest.substr(0, c.length);
    rest.remove_prefix(c.length);
    if (c.valid && is_invisible(c.scalar)) continue;
    if (c.valid && platform::text::is_white_space(c.scalar)) {
      if (!after_space) spaced += ' ';
      after_space = true;
    } else {
      spaced += bytes;
      after_space = false;
    }
  }
  std::string_view trimmed = platform::text::trim(spaced);
  std::size_t end = 0;
  for (std::size_t count = 0; end < trimmed.size() && count < kMaxCharacters; ++count) {
    end += platform::utf8::decode(trimmed.substr(end)).length;
  }
  return std::string(trimmed.substr(0, end));
}

}  // namespace zarno::model
