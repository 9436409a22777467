#include <chrono>
#include <utility>

#include "src/main_view/controller.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/selection.hpp"
#include "src/main_view/list/shown.hpp"

namespace zarno::main_view {
namespace {

std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A dialog of the command surfaces covers the list.
bool overlay_open(const MainState& state) { return state.hold || state.purge || state.help_open; }

// An opened page covers the list, which the reader does not follow.
bool page_covers(const MainState& state) { return state.page && !reader_follows(state); }

}  // namespace

void MainView::start_selecting(std::string id) {
  {
    auto state = this->state();
    if (state->busy) return;
    auto ids = state->selecting ? state->marked : std::vector<std::string>{};
    if (!std::ranges::contains(ids, id)) ids.push_back(id);
    state->selecting = true;
    state->aimed = id;
    mark(*state, shown(*state, unix_now()), std::move(ids));
  }
  render();
}

std::optional<std::pair<std::vector<Target>, bool>> MainView::aim(std::string_view id,
                                                                  bool take_aim) {
  std::optional<std::pair<std::vector<Target>, bool>> rows;
  {
    auto state = this->state();
    rows = aim_at(*state, shown(*state, unix_now()), id, take_aim);
  }
  if (rows && !rows->second) render();
  return rows;
}

std::vector<Target> MainView::aimed() { return marked_targets(*state()); }

void MainView::select(std::vector<std::string> ids) {
  {
    auto state = this->state();
    if (state->busy) return;
    select_rows(*state, shown(*state, unix_now()), std::move(ids));
  }
  render();
}

void MainView::sort_selected(std::string_view word) {
  {
    auto state = this->state();
    auto mode = from_wire<SortMode>(word);
    state->sort = mode ? std::to_underlying(*mode) : no_sort;
    state->clear_marks();
  }
  render();
}

void MainView::layout_selected(Layout layout) {
  state()->layout_split = layout == Layout::split;
  render();
}

void MainView::list_selected(std::vector<std::string> ids) {
  if (!app_->can_write() && ids.size() > 1) ids.resize(1);
  select(std::move(ids));
}

void MainView::toggle_mark() {
  if (!app_->can_write()) return;
  {
    auto state = this->state();
    if (overlay_open(*state) || page_covers(*state)) return;
    const auto rows = shown(*state, unix_now());
    std::string row;
    if (state->aimed && rows.target(*state->aimed)) {
      row = *state->aimed;
    } else if (!rows.targets.empty()) {
      row = rows.targets.front().id;
    } else {
      return;
    }
    state->aimed = row;
    auto ids = state->marked;
    if (auto found = std::ranges::find(ids, row); found != ids.end()) {
      ids.erase(found);
    } else {
      ids.push_back(row);
    }
    mark(*state, rows, std::move(ids));
  }
  render();
}

void MainView::select_all() {
  if (!app_->can_write()) return;
  {
    auto state = this->state();
    if (overlay_open(*state)) return;
    const auto rows = shown(*state, unix_now());
    std::vector<std::string> ids;
    for (const auto& target : rows.targets) ids.push_back(target.id);
    mark(*state, rows, std::move(ids));
  }
  render();
}

void MainView::clear_marks() {
  state()->clear_marks();
  render();
}

void MainView::show_earlier() {
  state()->earlier_shown = true;
  render_reader();
}

}  // namespace zarno::main_view
