#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The identity of a thread list and the row that takes over when one vanishes. Pure functions,
// callable from any thread.
namespace zarno::main_view::stream {

// The key of the list shown: the compact JSON array of the view, the query and the narrowing
// words, as ["inbox","",""]. A loaded page belongs to the list shown only when its key is equal
// to this one byte for byte.
std::string at(std::string_view view, std::string_view query, std::string_view within);

// The key of the list being asked for, without the narrowing words: ["inbox",""].
std::string to(std::string_view view, std::string_view query);

// The row that takes over from `current` when it is no longer among `remaining`: the first
// remaining row after it in `order`, else the nearest remaining one before it; none when
// `current` is not in `order` or nothing remains.
std::optional<std::string> neighbour(const std::vector<std::string>& order,
                                     const std::vector<std::string>& remaining,
                                     std::string_view current);

}  // namespace zarno::main_view::stream
