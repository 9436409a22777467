#pragma once

#include <cstdint>
#include <string_view>

#include "platform/src/json/record.hpp"

namespace zarno::main_view {

// An order of the thread list that the user may choose. Stored in the window state as its number,
// with `no_sort` for no choice made.
enum class SortMode : std::uint8_t { unread, newest, oldest, relevance };

inline constexpr std::uint8_t no_sort = 255;

constexpr auto json_enumeration(SortMode) {
  return json::enumeration<SortMode>({{SortMode::unread, "unread"},
                                      {SortMode::newest, "newest"},
                                      {SortMode::oldest, "oldest"},
                                      {SortMode::relevance, "relevance"}});
}

// The text of a mode in the sort menu: "Unread first", "Newest first", "Oldest first" or
// "Relevance".
constexpr std::string_view sort_label(SortMode mode) {
  switch (mode) {
    case SortMode::unread: return "Unread first";
    case SortMode::newest: return "Newest first";
    case SortMode::oldest: return "Oldest first";
    case SortMode::relevance: return "Relevance";
  }
  return "";
}

}  // namespace zarno::main_view
