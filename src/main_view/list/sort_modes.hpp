#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "src/main_view/sort_mode.hpp"

// Which orders a thread list offers and which one is in force. Pure functions, callable from
// any thread.
namespace zarno::main_view {

// The modes the list offers, its default first: Relevance, Newest and Oldest for a search; Newest
// alone for files, the Requests view and the drafts; Unread, Newest and Oldest for every other
// list.
std::vector<SortMode> sort_options(std::string_view view, std::string_view query, bool files_page);

// The mode in force: the stored choice when the list offers it, else the list's default.
SortMode sort_mode(std::uint8_t stored, const std::vector<SortMode>& options);

}  // namespace zarno::main_view
