/*
 * Maps a list to the orders it offers, and a stored number to one of them.
 */
#include "src/main_view/list/sort_modes.hpp"

#include <algorithm>
#include <utility>

#include "src/main_view/list/list_names.hpp"

namespace zarno::main_view {

std::vector<SortMode> sort_options(std::string_view view, std::string_view query, bool files_page) {
  if (is_search(query)) return {SortMode::relevance, SortMode::newest, SortMode::oldest};
  if (files_page || (query.empty() && view == "requests") || query == drafts_query) {
    return {SortMode::newest};
  }
  return {SortMode::unread, SortMode::newest, SortMode::oldest};
}

SortMode sort_mode(std::uint8_t stored, const std::vector<SortMode>& options) {
  // A stored number the list does not offer, such as Relevance outside a search, falls back to the
  // first option, so `options` must not be empty.
  auto chosen =
      std::ranges::find(options, stored, [](SortMode mode) { return std::to_underlying(mode); });
  return chosen != options.end() ? *chosen : options.front();
}

}  // namespace zarno::main_view
