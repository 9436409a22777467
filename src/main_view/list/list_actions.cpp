#include <chrono>
#include <utility>

#include "src/main_view/controller.hpp"
#include "src/main_view/list/reading.hpp"
#include "src/main_view/list/selection.hpp"
#include "src/main_view/list/shown.hpp"
#include "src/main_view/menus/menus.hpp"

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

namespace zarno::main_view {

void MainView::batch_mark(std::string_view word) {
  if (!app_->can_write()) return;
  auto targets = aimed();
  if (word == "pin" || word == "unpin") {
    batch_pin(std::move(targets), word == "pin");
  } else {
    batch_read(std::move(targets), word == "read");
  }
}

void MainView::batch_pick(std::string_view value) {
  if (!app_->can_write()) return;
  if (value.starts_with("move:")) {
    move_to_view(aimed(), std::string(value.substr(5)), true);
  } else if (value.starts_with("approve:")) {
    batch_route_to(aimed(), std::string(value.substr(8)), std::nullopt);
  } else if (value.starts_with("mark:")) {
    batch_mark(value.substr(5));
  } else if (value == "trash") {
    batch_trash(aimed());
  } else if (value == "approve") {
    verdict_key("a");
  } else if (value == "clear-state") {
    clear_state(aimed(), true);
  } else if (value == "back-to-screener") {
    batch_back_to_screener();
  }
}

void MainView::swipe_pin(std::string_view id) {
  if (!app_->can_write()) return;
  bool pin = true;
  {
    auto state = this->state();
    const auto rows = shown(*state, unix_now());
    for (const auto& message : rows.messages) {
      if (message.message_id == id) pin = !message.pinned;
    }
  }
  if (auto rows = aim(id, true)) batch_pin(std::move(rows->first), pin);
}

void MainView::swipe_move(std::string_view id) {
  if (!app_->can_write()) return;
  const auto workflow = this->workflow();
  {
    auto state = this->state();
    const auto rows = shown(*state, unix_now());
    const auto* target = rows.target(id);
    if (!target) return;
    const menus::MenuList list{.view = state->view,
                               .query = state->query,
                               .can_write = true,
                               .workflow = workflow ? &*workflow : nullptr};
    state->row_move = RowMove{std::string(id), menus::row_moves(list, *target)};
  }
  render_overlays();
}

void MainView::swipe_approve_to(std::string_view id) {
  if (!app_->can_write()) return;
  state()->row_approve = std::string(id);
  render_overlays();
}

void MainView::swipe_aside(std::string_view id) {
  if (!app_->can_write()) return;
  if (auto rows = aim(id, true)) open_hold(std::move(rows->first), rows->second);
}

}  // namespace zarno::main_view
