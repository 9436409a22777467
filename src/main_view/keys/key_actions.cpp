#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "src/engine/time_texts.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/keys/cursor.hpp"
#include "src/main_view/keys/key_target.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/shown.hpp"

namespace zarno::main_view {
namespace {

std::int64_t now() { return time::desktop_zone().now(); }

}  // namespace

bool MainView::keys_in_search() const {
  constexpr std::array<std::string_view, 2> fields{"filter", "dock-filter"};
  return keys_on(fields);
}

std::optional<keys::KeyTarget> MainView::keyed() {
  auto state = this->state();
  return keys::key_target(*state, *shown(*state, now()), keys::reading_target(*state));
}

void MainView::step(std::int64_t delta, bool from_search) {
  if (state()->palette_open) {
    const auto at = palette_at();
    const auto to = keys::stepped_entry(at.rows.size(), at.lit, delta);
    if (!to) return;
    state()->palette_choice = at.rows[*to].key;
    render_palette();
    return;
  }
  // The search field stands above the list: a step from it enters the list at its top, so that
  // Down lands on the first result and not on the one below it.
  const bool entering = from_search || keys_in_search();
  {
    auto state = this->state();
    const auto rows = shown(*state, now());
    // From a conversation held open after it left the list, down goes to the row that took its
    // place and up to the one above that; when it was the last row, up goes to the row above it,
    // which the cursor waits on, and down finds no row.
    const bool held = held_open(*state, *rows).has_value();
    auto by = delta;
    if (held && state->held_below_aimed) {
      if (delta > 0 && !entering) return;
      by = delta + 1;
    } else if (held && delta > 0) {
      by = delta - 1;
    }
    state->held_open.reset();
    const auto to = entering && !rows->targets.empty() ? std::optional<std::size_t>(0)
                                                       : keys::stepped(*rows, state->aimed, by);
    if (!to) return;
    const auto& row = rows->targets[*to].id;
    state->aimed = row;
    if (state->marked.empty()) {
      if (reader_follows(*state)) {
        state->reading = row;
      } else if (state->page && rows->kind != ListKind::files) {
        state->page = row;
      }
    }
  }
  render();
  // The keys go with the cursor they move: from the head or the rail they land on its row.
  keys_to_list();
  if (entering) state()->keys_left_search = handle_.focus_moves();
}

bool MainView::return_left_search() {
  auto state = this->state();
  const auto left = std::exchange(state->keys_left_search, std::nullopt);
  return left && *left == handle_.focus_moves() && !state->palette_open;
}

}  // namespace zarno::main_view
