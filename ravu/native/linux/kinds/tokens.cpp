/*
 * Splits comma-separated text into trimmed pieces, joins pieces back, and finds where the last
 * piece begins in typed input. Splitting and finding use the same set of blanks.
 */
#include "ravu/native/linux/kinds/tokens.hpp"

#include "platform/src/text.hpp"

namespace ravu::native::kinds {
namespace {

constexpr std::string_view kSpace = " \t\r\n\f\v";

}  // namespace

std::vector<std::string> split_tokens(std::string_view text) {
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

std::optional<std::size_t> typed_piece(std::string_view input, std::string_view last) {
  // For blank input find_last_not_of gives npos, and npos + 1 wraps to 0, leaving an empty view.
  // "ab, cd " with "cd" gives 6 - 2 = 4.
  const auto typed = input.substr(0, input.find_last_not_of(kSpace) + 1);
  if (last.empty() || !typed.ends_with(last)) return std::nullopt;
  return typed.size() - last.size();
}

}  // namespace ravu::native::kinds
