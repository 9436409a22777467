/*
 * Builds the records that the overlay layer lists, one function for the hold-until choices and one
 * for the key help. The key help is filtered and numbered first and only then reordered for the
 * grid.
 */
#include "src/main_view/overlays/overlay_rows.hpp"

#include <format>

#include "src/main_view/overlays/hold.hpp"
#include "src/main_view/overlays/key_help.hpp"

namespace zarno::main_view::dialogs {

std::vector<UntilOption> until_rows(std::optional<Until> chosen) {
  std::vector<UntilOption> rows;
  for (const auto& choice : until_choices()) {
    const auto until = from_wire<Until>(choice.wire);
    // The has_value test matters: a wire word that does not parse is empty too and would otherwise
    // equal an unset choice.
    const bool on = chosen.has_value() && until == chosen;
    rows.push_back({.key = std::string(choice.wire),
                    .label = std::string(choice.label),
                    .glyph = from_wire<UntilGlyph>(choice.wire).value_or(UntilGlyph::none),
                    .on = on,
                    .fill = on ? "accent.select" : "bg.panel"});
  }
  return rows;
}

std::vector<Binding> help_rows(bool can_write, int columns) {
  std::vector<Binding> numbered;
  const auto kept = shown_bindings(can_write);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    // The number is the row's place in the filtered table, so it stays the same whichever column
    // layout follows.
    Binding row{.at = std::format("{}", i), .what = std::string(kept[i].what)};
    const auto split = caps(kept[i].keys);
    for (std::size_t k = 0; k < split.size(); ++k) {
      row.caps.push_back(
          {.at = std::format("{}", k), .key = split[k].key, .or_ = split[k].alternative});
    }
    numbered.push_back(std::move(row));
  }
  if (columns < 2) return numbered;
  std::vector<Binding> laid_out;
  // Each position comes up once in the order, so no row is moved from twice.
  for (const auto at : down_then_across(numbered.size()))
    laid_out.push_back(std::move(numbered[at]));
  return laid_out;
}

}  // namespace zarno::main_view::dialogs
