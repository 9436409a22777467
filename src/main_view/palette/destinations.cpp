/*
 * Makes display rows out of places. A row starts with the place's own label in its texts, gains
 * number, tone and counts if the place is a tile, and is then marked as current and tinted. The
 * card styling runs afterwards over a finished list, because it needs the `current` marks and the
 * number of rows.
 */
#include "src/main_view/palette/destinations.hpp"

#include <algorithm>
#include <format>

#include "src/main_view/choices.hpp"
#include "src/text/labels.hpp"

namespace zarno::main_view::palette {

Destination destination(const text::Place& place, const RowFacts& facts) {
  Destination row{.key = place.key,
                  .glyph = from_wire<Glyph>(glyph(place.glyph)).value_or(Glyph::all),
                  .label = place.label,
                  .pill = place.label,
                  .spoken = place.label};
  std::string_view row_tone;
  // "view:requests" gives "requests"; a key of another kind gives an empty name and so skips the
  // tile part.
  const auto name =
      place.key.starts_with("view:") ? std::string_view(place.key).substr(5) : std::string_view();
  const auto tile = std::ranges::find(facts.tiles, name);
  if (!name.empty() && tile != facts.tiles.end()) {
    row_tone = tone(name);
    // Numbers start at 1 and follow the order of `facts.tiles`.
    row.number = std::format("{}", tile - facts.tiles.begin() + 1);
    row.dot = row_tone;
    if (facts.fresh.contains(std::string(name))) row.badge = "accent";
    const auto count = facts.counts.find(std::string(name));
    const auto* c = count == facts.counts.end() ? nullptr : &count->second;
    if (c != nullptr) row.count = std::format("/ {}", c->total);
    // Waiting requests take the place of the unread count: 3 waiting are spoken as "Requests, 3
    // waiting" for a place labelled so. With none waiting, the unread count is used as on other
    // tiles.
    const auto waiting =
        name == "requests" && facts.requests_waiting > 0 ? facts.requests_waiting : 0;
    if (waiting > 0) {
      row.unread_shown = std::format("{}", waiting);
      row.pill = text::requests_words(static_cast<std::uint64_t>(waiting));
      row.spoken = std::format("{}, {} waiting", place.label, waiting);
    } else if (c != nullptr && c->unread > 0) {
      row.unread_shown = std::format("{}", c->unread);
      row.pill = std::format("{}  {}", place.label, c->unread);
      row.spoken = std::format("{}, {} unread", place.label, c->unread);
    }
  }
  row.current = place.key == facts.current;
  if (row.current) row.lit_fill = "accent.select";
  const bool set_aside = place.label == "Pinned" || place.label == "Later";
  // Off the phone the set-aside lists have no tint. On it, "Later" without a tone comes out amber.
  const auto tinted = !facts.phone && set_aside ? "none" : tint(row_tone, place.label);
  row.tint = from_wire<Tint>(tinted).value_or(Tint::none);
  return row;
}

void style_cards(std::vector<Destination>& rows) {
  const auto current = std::ranges::find(rows, true, &Destination::current);
  const auto at =
      current == rows.end() ? std::nullopt : std::optional<std::size_t>(current - rows.begin());
  // One style comes back for each row, which is what makes the indexing below hold.
  const auto styles = card_styles(rows.size(), at);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].edge = styles[i].edge;
    rows[i].corners = styles[i].corners;
  }
}

}  // namespace zarno::main_view::palette
