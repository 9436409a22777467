#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

// Row ids to test many rows against, as the marks of a list of thousands are: a lookup is hashed
// where a search of the marks would walk them for every row. Pure; the set views the ids, which
// must outlive it and not change while it is used.
namespace zarno::main_view {

using IdSet = std::unordered_set<std::string_view>;

inline IdSet id_set(std::span<const std::string> ids) { return {ids.begin(), ids.end()}; }

}  // namespace zarno::main_view
