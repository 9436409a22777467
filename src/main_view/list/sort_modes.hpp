#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The orders a thread list can be shown in, and which of them a list offers. Pure functions,
// callable from any thread.
namespace zarno::main_view {

// The order of the rows of a mail list; its value is what `MainState.sort` stores.
enum class SortMode : std::uint8_t { unread = 0, newest = 1, oldest = 2, relevance = 3 };

// The stored sort value that means the user chose no order.
inline constexpr std::uint8_t no_sort_choice = 255;

// What kind of list is shown: mail, the Requests view, or files.
enum class ListKind : std::uint8_t { mail = 0, requests = 1, files = 2 };

// The word of a mode that the sort menu sends back: "unread", "newest", "oldest", "relevance".
std::string_view sort_word(SortMode mode);

// The text of a mode's menu entry: "Unread first", "Newest first", "Oldest first", "Relevance".
std::string_view sort_label(SortMode mode);

// The mode a menu word names, if any.
std::optional<SortMode> sort_from_word(std::string_view word);

// The modes the list offers, its default first: Relevance, Newest and Oldest for a search; Newest
// alone for files, the Requests view and the drafts; Unread, Newest and Oldest for every other
// list.
std::vector<SortMode> sort_options(std::string_view view, std::string_view query, bool files_page);

// The mode in force: the stored choice when the list offers it, else the list's default.
SortMode sort_mode(std::uint8_t stored, const std::vector<SortMode>& options);

}  // namespace zarno::main_view
