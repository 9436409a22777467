#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/workflow_response.hpp"

// The parts of the command palette's matching that do not depend on the window: which places
// match what the user typed, which one is lit, and the plain words of a search. Every function is
// pure and may be called from any thread.
namespace zarno::text {

// One entry of the palette.
struct Place {
  // What choosing it does: "view:" and a view's name, "more:" and a built-in list's query,
  // "settings", or a key the palette makes for spaces and workspaces.
  std::string key;
  // What is shown and matched.
  std::string label;
  // A word of the main window's glyph set.
  std::string glyph;

  bool operator==(const Place&) const = default;
};

// A built-in list that the palette offers.
struct Search {
  std::string label;
  // The list's query in the query language.
  std::string query;

  bool operator==(const Search&) const = default;
};

// The places that match the typed text, in the palette's order: the tile views, then the views
// listed below the tiles and the built-in lists, and last the settings ("settings", "Settings").
// A name matches when its label contains the typed text trimmed, in any letter case; a typed
// query (a text with ":") matches everything. Hidden views are never offered.
std::vector<Place> palette_hits(std::span<const model::WorkflowViewResponse> views,
                                std::span<const Search> searches, std::string_view typed);

// The place that is lit: the one at the stepped index when the user stepped; none while a query is
// typed; the first while a name is typed; otherwise the place of the list on screen, the
// built-in list whose query is `more` or else the view named `view`.
std::optional<Place> palette_lit(std::span<const Place> places, std::string_view typed,
                                 std::string_view view, std::string_view more,
                                 std::optional<std::size_t> step);

// The plain words of a search query, slices of it, in order with repeats: its white-space
// separated words that hold no ":" and do not begin with "-".
std::vector<std::string_view> query_terms(std::string_view query);

}  // namespace zarno::text
