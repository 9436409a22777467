#include "src/main_view/list/reading.hpp"

#include <algorithm>

#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/shown.hpp"

namespace zarno::main_view {

bool wide_enough_beside(std::string_view size_class) {
  return size_class != "compact" && size_class != "w800";
}

bool reader_follows(const MainState& state) {
  return state.layout_split && !state.phone && !current_page(state).files &&
         wide_enough_beside(state.size_class);
}

std::optional<std::string> reading_id(const MainState& state) {
  if (state.query == drafts_query) return std::nullopt;
  return reader_follows(state) ? state.reading : state.page;
}

std::optional<std::string> held_open(const MainState& state, const Shown& shown) {
  if (!state.held_open || !state.marked.empty() || !reader_follows(state)) return std::nullopt;
  if (reading_id(state) != state.held_open || shown.target(*state.held_open)) return std::nullopt;
  return state.held_open;
}

bool seen_waits(const MainState& state, std::string_view thread) {
  return std::ranges::any_of(state.restores,
                             [&](const auto& entry) { return entry.second.passed == thread; });
}

bool end_seen_wait(MainState& state, std::string_view thread) {
  bool waited = false;
  for (auto& [id, restore] : state.restores) {
    if (restore.passed != thread) continue;
    restore.passed.reset();
    waited = true;
  }
  return waited;
}

void carry_reader(MainState& state, bool followed) {
  const bool follows = reader_follows(state);
  if (follows == followed) return;
  if (!follows) {
    // Alone in the window, the reader goes on with the thread it showed beside the list.
    if (state.page) state.page = state.reading;
    return;
  }
  // Beside the list, the reader shows the row under the cursor; the page open alone becomes
  // that row when the list holds it, so that widening keeps the thread in view.
  if (state.page && shown(state, unix_now())->target(*state.page)) state.aimed = state.page;
  if (state.aimed) state.reading = state.aimed;
}

void set_split(MainState& state, bool split) {
  const bool followed = reader_follows(state);
  state.layout_split = split;
  carry_reader(state, followed);
}

}  // namespace zarno::main_view
