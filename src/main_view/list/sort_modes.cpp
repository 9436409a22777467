#include "src/main_view/list/sort_modes.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "src/main_view/list/list_names.hpp"

namespace zarno::main_view {
namespace {

struct ModeTexts {
  SortMode mode;
  std::string_view word;
  std::string_view label;
};

constexpr std::array<ModeTexts, 4> kModes{{
    {SortMode::unread, "unread", "Unread first"},
    {SortMode::newest, "newest", "Newest first"},
    {SortMode::oldest, "oldest", "Oldest first"},
    {SortMode::relevance, "relevance", "Relevance"},
}};

}  // namespace

std::string_view sort_word(SortMode mode) { return kModes[std::to_underlying(mode)].word; }

std::string_view sort_label(SortMode mode) { return kModes[std::to_underlying(mode)].label; }

std::optional<SortMode> sort_from_word(std::string_view word) {
  auto found = std::ranges::find(kModes, word, &ModeTexts::word);
  if (found == kModes.end()) return std::nullopt;
  return found->mode;
}

std::vector<SortMode> sort_options(std::string_view view, std::string_view query, bool files_page) {
  if (is_search(query)) return {SortMode::relevance, SortMode::newest, SortMode::oldest};
  if (files_page || (query.empty() && view == "requests") || query == drafts_query) {
    return {SortMode::newest};
  }
  return {SortMode::unread, SortMode::newest, SortMode::oldest};
}

SortMode sort_mode(std::uint8_t stored, const std::vector<SortMode>& options) {
  if (stored != no_sort_choice && std::ranges::contains(options, stored, [](SortMode mode) {
        return std::to_underlying(mode);
      })) {
    return static_cast<SortMode>(stored);
  }
  return options.front();
}

}  // namespace zarno::main_view
