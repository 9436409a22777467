#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarno::model {

// The stored snippet as a list shows it: invisible characters (soft hyphen, zero-width space,
// non-joiner and joiner, word joiner, byte order mark) dropped, each run of white space made one
// space, both ends trimmed, and cut after 200 characters. None stays none; a present snippet
// stays present, even when it cleans to nothing.
std::optional<std::string> clean_snippet(std::optional<std::string_view> snippet);

}  // namespace zarno::model
