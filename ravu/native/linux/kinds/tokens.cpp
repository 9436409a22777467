#include "ravu/native/linux/kinds/tokens.hpp"

#include "platform/src/text.hpp"

namespace ravu::native::kinds {

std::vector<std::string> split_tokens(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r\n\f\v";
  std::vector<std::string> out;
  while (true) {
    auto comma = text.find(',');
    auto trimmed = platform::text::trim_bytes(text.substr(0, comma), kSpace);
    if (!trimmed.empty()) out.emplace_back(trimmed);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return out;
}

std::string join_tokens(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& text : texts) {
    if (!out.empty()) out += ", ";
    out += text;
  }
  return out;
}

}  // namespace ravu::native::kinds
