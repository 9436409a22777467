#pragma once

#include <string_view>
#include <vector>

namespace ravu::text {

// The lines of a text, each keeping its line feed; a last line without one counts too, and an
// empty text has none.
inline std::vector<std::string_view> source_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

}  // namespace ravu::text
