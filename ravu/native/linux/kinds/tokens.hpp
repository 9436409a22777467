#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The comma-separated lists of the token field. Pure; any thread.
namespace ravu::native::kinds {

// The pieces between commas, trimmed of white space at both ends, empty ones dropped.
std::vector<std::string> split_tokens(std::string_view text);
// The texts joined with a comma and one space.
std::string join_tokens(const std::vector<std::string>& texts);
// Where in the input the piece still being typed starts when a list ends with it (`last`): the
// input, blanks at its end aside, ends with that piece. Nothing when it does not.
std::optional<std::size_t> typed_piece(std::string_view input, std::string_view last);

}  // namespace ravu::native::kinds
