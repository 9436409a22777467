#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/main_view/palette/places.hpp"
#include "src/main_view/records.hpp"

// Places as the rows of the palette, the rail, the bar's pills and the phone form's cards.
// Pure; callable from any thread.
namespace zarno::main_view::palette {

// What a place's row shows besides the place itself.
struct RowFacts {
  std::span<const std::string> tiles;
  const Counts& counts;
  std::int64_t requests_waiting = 0;
  bool phone = false;
  // The key of the place whose list is shown.
  std::string_view current;
  // The tiles with mail newer than their mark.
  const std::set<std::string>& fresh;
};

// The row of a place: tiles get their number, tone, counts, pill and new-mail dot; every place
// its glyph, tint and whether it is the current one.
Destination destination(const text::Place& place, const RowFacts& facts);

// Gives a card list its edges and corners, around its first current row.
void style_cards(std::vector<Destination>& rows);

}  // namespace zarno::main_view::palette
