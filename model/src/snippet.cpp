#include "model/src/snippet.hpp"

#include "model/src/unicode.hpp"

namespace zarno::model {

namespace {

constexpr std::size_t kMaxCharacters = 200;

bool is_invisible(char32_t c) {
  return c == 0xAD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
}

}  // namespace

std::optional<std::string> clean_snippet(std::optional<std::string_view> snippet) {
  if (!snippet) return std::nullopt;
  std::string spaced;
  spaced.reserve(snippet->size());
  bool after_space = false;
  for (std::string_view rest = *snippet; !rest.empty();) {
    const Utf8Char c = next_char(rest);
    const std::string_view bytes = rest.substr(0, c.size);
    rest.remove_prefix(c.size);
    if (c.valid && is_invisible(c.value)) continue;
    if (c.valid && is_white_space(c.value)) {
      if (!after_space) spaced += ' ';
      after_space = true;
    } else {
      spaced += bytes;
      after_space = false;
    }
  }
  std::string_view trimmed = trim_white_space(spaced);
  std::size_t end = 0;
  for (std::size_t count = 0; end < trimmed.size() && count < kMaxCharacters; ++count) {
    end += next_char(trimmed.substr(end)).size;
  }
  return std::string(trimmed.substr(0, end));
}

}  // namespace zarno::model
