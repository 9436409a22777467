/*
 * Builds the palette's places from the views and built-in lists, picks the lit one, and takes the
 * plain words out of a query. `palette_hits` gives each place a key with the prefix "view:" or
 * "more:", and `palette_lit` builds the same key to find the list on screen, so both have to keep
 * one form. The places passed to `palette_lit` should be those shown for the same typed text,
 * since a step is an index into them.
 */
#include "src/text/palette.hpp"

#include <algorithm>
#include <format>
#include <utility>

#include "platform/src/text.hpp"
#include "src/text/words.hpp"

namespace zarno::text {
namespace {

// The glyph of a built-in list, chosen by its label.
constexpr std::pair<std::string_view, std::string_view> kListGlyphs[] = {
    {"Later", "later"},  {"Pinned", "pin"},      {"All Files", "file"}, {"Sent", "send"},
    {"Drafts", "draft"}, {"Declined", "shield"}, {"Trash", "trash"},
};

// The label has to match exactly, letter case included; one that is not in the table gets "all".
std::string list_glyph(std::string_view label) {
  const auto found =
      std::ranges::find(kListGlyphs, label, &std::pair<std::string_view, std::string_view>::first);
  return std::string(found == std::end(kListGlyphs) ? "all" : found->second);
}

Place view_place(const model::WorkflowViewResponse& view) {
  return {std::format("view:{}", view.name), view.label, view.icon};
}

}  // namespace

std::vector<Place> palette_hits(std::span<const model::WorkflowViewResponse> views,
                                std::span<const Search> searches, std::string_view typed) {
  // With a ":" typed the needle is not used at all. Blank text gives an empty needle, which every
  // label contains.
  const bool query = typed.contains(':');
  const auto needle = platform::text::to_lower(platform::text::trim(typed));
  const auto matches = [&](std::string_view label) {
    return query || platform::text::to_lower(label).contains(needle);
  };

  std::vector<Place> places;
  // Two passes put all tiles before the other views whatever their order in `views`; within each
  // group that order is kept.
  for (const auto& view : views) {
    if (view.palette == model::ViewPalette::tile && matches(view.label)) {
      places.push_back(view_place(view));
    }
  }
  for (const auto& view : views) {
    if (view.palette == model::ViewPalette::more && matches(view.label)) {
      places.push_back(view_place(view));
    }
  }
  for (const auto& search : searches) {
    if (matches(search.label)) {
      places.push_back(
          {std::format("more:{}", search.query), search.label, list_glyph(search.label)});
    }
  }
  if (matches("settings")) places.push_back({"settings", "Settings", "settings"});
  return places;
}

std::optional<Place> palette_lit(std::span<const Place> places, std::string_view typed,
                                 std::string_view view, std::string_view more,
                                 std::optional<std::size_t> step) {
  // A step wins over the typed text, a query included, and an index past the end lights nothing.
  if (step) {
    if (*step >= places.size()) return std::nullopt;
    return places[*step];
  }
  if (typed.contains(':')) return std::nullopt;
  if (!platform::text::is_blank(typed)) {
    if (places.empty()) return std::nullopt;
    return places.front();
  }
  // A built-in list on screen goes before the view, so `view` is only used while `more` is empty.
  const auto key = more.empty() ? std::format("view:{}", view) : std::format("more:{}", more);
  const auto found = std::ranges::find(places, key, &Place::key);
  if (found == places.end()) return std::nullopt;
  return *found;
}

std::vector<std::string_view> query_terms(std::string_view query) {
  std::vector<std::string_view> terms;
  for (const auto word : words(query)) {
    // "from:ann report -draft" leaves only "report". The terms point into the query's text, which
    // has to outlive them.
    if (!word.contains(':') && !word.starts_with('-')) terms.push_back(word);
  }
  return terms;
}

}  // namespace zarno::text
