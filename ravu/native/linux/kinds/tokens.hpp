#pragma once

#include <string>
#include <string_view>
#include <vector>

// The comma-separated lists of the token field. Pure; any thread.
namespace ravu::native::kinds {

// The pieces between commas, trimmed of white space at both ends, empty ones dropped.
std::vector<std::string> split_tokens(std::string_view text);
// The texts joined with a comma and one space.
std::string join_tokens(const std::vector<std::string>& texts);

}  // namespace ravu::native::kinds
