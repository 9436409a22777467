/*
 * Draws the palette, the rail, the bar's tiles and the space and workspace switcher from one
 * reading of the state, and answers typing and selection in the palette. Typing or stepping stores
 * the text or the chosen key and draws again; the lit row is not stored but worked out each time
 * from the matching places, the stepped key and the shown list. palette_at repeats that working
 * out for the Enter key. The marks for new mail are also moved forward and saved while drawing.
 */
#include <format>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "src/engine/store.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/inputs.hpp"
#include "src/main_view/keys/cursor.hpp"
#include "src/main_view/palette/destinations.hpp"
#include "src/main_view/palette/places.hpp"

namespace zarno::main_view {
namespace {

using platform::json::Value;

Value text(std::string_view words) { return Value(boost::json::string_view(words)); }

std::vector<Value> values(const std::vector<Destination>& rows) {
  std::vector<Value> out;
  out.reserve(rows.size());
  for (const auto& row : rows) out.push_back(row.into_value());
  return out;
}

std::vector<Value> values(std::vector<MenuEntry> rows) {
  std::vector<Value> out;
  out.reserve(rows.size());
  for (auto& row : rows) out.push_back(std::move(row).into_value());
  return out;
}

// The selection of a list of places: the lit row's key when the list holds it.
Value keys_value(std::string_view lit, const std::vector<Destination>& rows) {
  platform::json::Array keys;
  // The lit key may belong to the tiles, the destinations or an action row. A list that does not
  // hold it gets an empty array, which leaves it with no selection.
  if (std::ranges::contains(rows, lit, &Destination::key)) keys.emplace_back(lit);
  return keys;
}

// The palette's action rows, by key, with the inputs that draw one lit and scroll it into sight.
struct ActionInputs {
  std::string_view key;
  const ravu::ui::InputSlot& fill;
  const ravu::ui::InputSlot& lit;
};
// The keys must be spelled as palette_rows spells its action rows, because the lit row's key is
// compared with them.
const ActionInputs kActionInputs[] = {
    {"search", input::palette_search_fill, input::palette_search_lit},
    {"write", input::palette_write_fill, input::palette_write_lit},
    {"check", input::palette_check_fill, input::palette_check_lit},
    {"settings", input::palette_settings_fill, input::palette_settings_lit},
    {"layout", input::palette_layout_fill, input::palette_layout_lit},
};

// The position of the stepped place among the places, when the stepped key is still there.
std::optional<std::size_t> step_index(const std::vector<text::Place>& places,
                                      const std::optional<std::string>& pick) {
  // A step onto a place that the typed text has since filtered out gives no index, so the lit row
  // is chosen as if there had been no step.
  if (!pick) return std::nullopt;
  const auto found = std::ranges::find(places, *pick, &text::Place::key);
  if (found == places.end()) return std::nullopt;
  return static_cast<std::size_t>(found - places.begin());
}

bool is_tile(const text::Place& place, const std::vector<std::string>& tiles) {
  return place.key.starts_with("view:") &&
         std::ranges::contains(tiles, std::string_view(place.key).substr(5));
}

}  // namespace

std::vector<text::Place> MainView::places(const MainState& state,
                                          const model::WorkflowResponse* workflow,
                                          std::string_view typed) const {
  // These are held in locals until the call below returns, because the start space and the
  // membership are passed on as views into them.
  const auto start = app_->start_space.get();
  const auto memberships = app_->memberships.get();
  const auto selected = app_->selected.get();
  std::optional<std::string_view> membership;
  if (selected) membership = selected->id;
  std::optional<std::string_view> start_space;
  if (start) start_space = *start;
  return palette::places({.workflow = workflow,
                          .space = state.space,
                          .typed = typed,
                          .phone = state.phone,
                          .can_write = app_->can_write(),
                          .start_space = start_space,
                          .memberships = memberships,
                          .membership = membership});
}

void MainView::render_palette() {
  const auto workflow = app_->workflow.get();
  const auto* flow = workflow ? &*workflow : nullptr;
  const auto start = app_->start_space.get().value_or("main");
  const auto& h = handle_;
  auto state = this->state();

  const auto tiles = palette::tiles(flow, state->space);
  const auto spaces = palette::sorted_spaces(flow, start);
  const auto memberships = app_->memberships.get();
  const auto selected = app_->selected.get();
  // The workspace is part of each mark's key, so tiles of the same name in two workspaces have
  // separate marks.
  const std::string workspace = selected ? selected->id : "local";

  // The marks move before `fresh` is worked out, so the tile on screen does not announce mail that
  // is already shown: with its latest mail at 200, a mark of 150 becomes 200, and an unread date
  // of 200 is no longer past it. Without counts there is nothing to compare.
  if (!state->counts.empty() && palette::advance_marks(state->marks, workspace, tiles,
                                                       state->counts, state->view, state->query)) {
    // A failed save is only logged; the marks stay advanced in memory, and the next save is tried
    // when one advances again.
    if (auto saved = store::save_marks({state->marks}); !saved) {
      log::error("marks", saved.error().full());
    }
  }
  const auto fresh =
      palette::new_mail(state->marks, workspace, tiles, state->counts, state->requests_count);

  std::vector<std::string> labels;
  std::vector<MenuEntry> switcher;
  // `spaces` is empty when there are fewer than two, so a single space adds neither an entry nor a
  // part of the label.
  for (const auto& space : spaces) {
    if (space.name == state->space) labels.push_back(space.label);
    switcher.push_back({.key = std::format("space:{}", space.name),
                        .label = space.label,
                        .group = "Spaces",
                        .current = space.name == state->space});
  }
  // A single membership is no choice either and is left out of the menu and the label.
  if (memberships.size() > 1) {
    if (selected) labels.push_back(selected->name);
    for (const auto& member : memberships) {
      switcher.push_back({.key = std::format("workspace:{}", member.id),
                          .label = member.name,
                          .group = "Workspaces",
                          .current = selected && selected->id == member.id});
    }
  }

  // Two readings of the places: `all` ignores the typed text and feeds the rail, the bar, the
  // title count and the current mark, while `matching` follows the text and feeds only the
  // palette. Typing therefore never empties the rail.
  const auto all = places(*state, flow, "");
  const auto matching = places(*state, flow, state->palette_text);
  const auto typed = platform::text::trim(state->palette_text);
  const auto rows =
      palette::palette_rows(matching, !typed.empty(), app_->can_write(), state->phone);
  // A stepped key that is among the rows wins. It is looked up in `rows` and not just in
  // `matching`, because action rows such as "check" exist only there.
  const auto lit_at =
      palette::lit_row(rows, state->palette_choice,
                       text::palette_lit(matching, state->palette_text, state->view, state->query,
                                         step_index(matching, state->palette_choice)));
  // A view into `rows`, which has to stay unchanged for the rest of the function.
  const std::string_view lit = lit_at ? std::string_view(rows[*lit_at].key) : "";
  // Asked with no text and no step, so this is the place of the shown list and not the row lit in
  // the palette.
  const auto current = text::palette_lit(all, "", state->view, state->query, std::nullopt);

  // The facts only refer to the tiles, counts, current key and fresh set, so these must outlive
  // the rows' making.
  const palette::RowFacts facts{.tiles = tiles,
                                .counts = state->counts,
                                .requests_waiting = state->requests_count,
                                .phone = state->phone,
                                .current = current ? std::string_view(current->key) : "",
                                .fresh = fresh};
  std::vector<Destination> all_tiles, all_others, palette_tiles, aside, destinations;
  for (const auto& place : all) {
    // Settings and layout have inputs of their own and do not belong in the lists.
    if (palette::is_action(place)) continue;
    (is_tile(place, tiles) ? all_tiles : all_others).push_back(palette::destination(place, facts));
  }
  for (const auto& place : matching) {
    if (palette::is_action(place)) continue;
    const bool set_aside = place.label == "Pinned" || place.label == "Later";
    // The tile test comes first, so a tile labelled "Later" stays among the tiles. On the phone
    // the other set-aside places get a list of their own.
    auto& into = is_tile(place, tiles)       ? palette_tiles
                 : state->phone && set_aside ? aside
                                             : destinations;
    into.push_back(palette::destination(place, facts));
  }
  // Styled once the lists are full, since the corners depend on which card is last.
  palette::style_cards(palette_tiles);
  palette::style_cards(destinations);

  std::string title_count;
  const auto shown_tile = std::ranges::find(all_tiles, true, &Destination::current);
  // The title's count is that of the shown tile, and stays empty when the shown list is no tile.
  if (shown_tile != all_tiles.end()) {
    title_count = shown_tile->key == "view:requests" && state->requests_count > 0
                      ? std::format("{}", state->requests_count)
                      : shown_tile->unread_shown;
  }

  std::vector<Destination> rail;
  if (!all_tiles.empty()) rail.push_back(all_tiles.front());
  const auto requests = std::ranges::find(all_tiles, "view:requests", &Destination::key);
  if (requests != all_tiles.end()) rail.push_back(*requests);
  // The rail follows the order of `all_others`; the labels only decide which places get in, not
  // where they stand.
  for (const auto& other : all_others) {
    for (const auto* label : {"Sent", "Later", "Pinned", "Drafts", "All Files"}) {
      if (other.label == label) rail.push_back(other);
    }
  }
  std::vector<Destination> bar = all_tiles;
  // The tiles left keep the numbers they got from the full list, so with requests as the second
  // tile the bar shows 1, 3, 4 and the digits still lead to the right tiles.
  std::erase_if(bar, [](const Destination& row) { return row.key == "view:requests"; });

  // Read before the entries are moved away below.
  h.set_input(input::switcher_shown.index, !switcher.empty());
  std::string label;
  for (const auto& part : labels) label += label.empty() ? part : std::format(" · {}", part);
  h.set_input(input::switcher_label.index, text(label));
  h.set_list(input::switcher_entries.index, values(std::move(switcher)));
  h.set_input(input::empty_glyph.index, text(current ? palette::glyph(current->glyph) : "inbox"));
  h.set_input(input::tile.index, keys_value(lit, palette_tiles));
  h.set_input(input::destination.index, keys_value(lit, destinations));
  // All the action rows are set on each drawing, which also puts out the one lit before.
  for (const auto& action : kActionInputs) {
    h.set_input(action.fill.index, text(action.key == lit ? "accent.select" : ""));
    h.set_input(action.lit.index, action.key == lit);
  }
  h.set_input(input::palette_typed.index, text(state->palette_text));
  h.set_input(input::palette_search_shown.index, !typed.empty());
  h.set_input(input::palette_search_label.index,
              text(std::format("Search all mail for “{}”", typed)));
  h.set_input(input::title_count.index, text(title_count));
  h.set_list(input::rail_places.index, values(rail));
  h.set_list(input::bar_tiles.index, values(bar));
  h.set_input(input::palette_go_shown.index, !palette_tiles.empty() || !destinations.empty());
  h.set_list(input::palette_tiles.index, values(palette_tiles));
  h.set_list(input::aside_places.index, values(aside));
  h.set_list(input::destinations.index, values(destinations));
}

// Finds the rows and the lit one with the same calls as render_palette, so that Enter acts on the
// row drawn as lit. A change to one of the two has to be made in the other.
MainView::PaletteAt MainView::palette_at() {
  const auto workflow = app_->workflow.get();
  auto state = this->state();
  const auto matching = places(*state, workflow ? &*workflow : nullptr, state->palette_text);
  PaletteAt at{.rows = palette::palette_rows(matching,
                                             !platform::text::trim(state->palette_text).empty(),
                                             app_->can_write(), state->phone)};
  at.lit =
      palette::lit_row(at.rows, state->palette_choice,
                       text::palette_lit(matching, state->palette_text, state->view, state->query,
                                         step_index(matching, state->palette_choice)));
  return at;
}

void MainView::palette_typed_changed(std::string text) {
  // A tile's digit typed first into the palette goes to that tile, as the key cap on its row
  // says; after other letters, or past the tiles, a digit is part of what is searched for.
  const auto flow = workflow();
  bool tile_key = false;
  {
    auto state = this->state();
    // This looks at the text before the change, so it must run before the new text is stored. With
    // four tiles, "3" typed into an empty palette goes to the third tile; with two tiles it is
    // searched for.
    if (state->palette_open && state->palette_text.empty() && text.size() == 1) {
      const auto number = keys::key_number(text);
      const auto tiles = palette::tiles(flow ? &*flow : nullptr, state->space);
      tile_key = number && *number >= 1 && *number <= tiles.size();
    }
    state->palette_text = text;
    // New text drops the step, so the lit row follows the new matches.
    state->palette_choice.reset();
  }
  if (tile_key) {
    number_key(text);
    return;
  }
  render_palette();
}

void MainView::destination_selected(const std::vector<std::string>& keys) {
  {
    auto state = this->state();
    // An empty selection forgets the step; otherwise only the first key counts.
    if (keys.empty()) {
      state->palette_choice.reset();
    } else {
      state->palette_choice = keys.front();
    }
  }
  render_palette();
}

// The pointer is taken by value so that it lives in the coroutine's frame and keeps the view alive
// across the wait. The drawing afterwards reads the state afresh, as it may have changed
// meanwhile.
async::Task<void> MainView::count_tiles(std::shared_ptr<MainView> view) {
  co_await view->land_counts();
  view->render_palette();
}

}  // namespace zarno::main_view
