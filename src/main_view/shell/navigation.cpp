#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "platform/src/async/runtime.hpp"
#include "platform/src/text.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/shown.hpp"

// Which list the main window shows: its view, query and narrowing words, and the filter bar.
namespace zarno::main_view {
namespace {

// Where the keys are with the list when its search closes: in the search's fields and buttons, on
// the list, or on the empty state that stands in for it and its button.
constexpr std::array<std::string_view, 8> kWithTheList{
    "filter", "scope", "dock-filter", "dock-search-cancel",
    "mail",   "files", "empty-state", "clear-filter"};

// A plain list: a view itself or a built-in list, neither searched nor narrowed.
bool plain(const MainState& state) { return state.within.empty() && !is_search(state.query); }

// The rows of the loaded list when its rest is still carried and it is still the list chosen: the
// rest follows them.
MessageRows* carrying(MainState& state) {
  if (!state.carried || !state.loaded || state.loaded->at != state.carried->at ||
      state.carried->at != stream::at(state) ||
      state.loaded->generation != state.carried->generation) {
    return nullptr;
  }
  return std::get_if<MessageRows>(&state.loaded->rows);
}

// The plain list on screen, whole, with its cursor: what a search started over it keeps.
std::optional<stream::Kept> keepable(MainState& state) {
  if (!plain(state) || !state.loaded || state.loaded->partial ||
      state.loaded->at != stream::at(state)) {
    return std::nullopt;
  }
  stream::Kept kept{.list = *state.loaded, .aimed = state.aimed};
  if (carrying(state) != nullptr) {
    auto& rows = std::get<MessageRows>(kept.list.rows);
    const auto& rest = state.carried->rest;
    for (std::size_t i = 0; i < rest.size(); ++i) rows.push_back(rest.row(i));
  }
  return kept;
}

// Whether the list was read at the copy's revision that the window last read, with no change
// notice waiting: nothing it shows can have changed since.
bool read_as_last(const MainState& state, const stream::Loaded& list) {
  return list.read_at && list.read_at == state.refreshed_at && !state.notice_waiting;
}

// After the list's key changed: a search started over a plain list keeps it, and back at that
// list it shows as it was, its cursor on the same row, until the load that follows brings any
// change. Keys typed at a list put back that may have changed wait for that load, as keys typed
// at a search wait for its results.
void carry_list(MainState& state, std::optional<stream::Kept> left) {
  state.carried.reset();
  if (!plain(state)) {
    if (left) state.before_query = std::move(left);
    // The rows on screen stand in for the results until they come: the keys typed meanwhile are
    // meant for the results, and wait for them.
    state.keys_wait_for = std::max(state.keys_wait_for.value_or(0), state.generation + 1);
    return;
  }
  auto kept = std::exchange(state.before_query, std::nullopt);
  if (!kept || kept->list.at != stream::at(state)) return;
  state.aimed = std::move(kept->aimed);
  state.loaded = std::move(kept->list);
  // A load of the search still under way is older than the list put back: it lands nothing.
  ++state.generation;
  if (!read_as_last(state, *state.loaded)) state.keys_wait_for = state.generation + 1;
  // The window kept the list's rows aside while the search stood in for them: the list comes
  // back whole at once, and what is carried decides, once it is drawn, whether it must be read
  // again.
  if (std::get_if<MessageRows>(&state.loaded->rows) == nullptr) return;
  state.carried = stream::Carried{.at = state.loaded->at, .generation = state.loaded->generation};
}

// Puts the next step of the carried rest under the rows drawn, unless another list took their
// place meanwhile; a drawn row changed since (one read) stays as it is now. Whether rows were put
// back.
bool land_rest(MainState& state) {
  auto* rows = carrying(state);
  if (rows == nullptr) {
    state.carried.reset();
    return false;
  }
  auto& rest = state.carried->rest;
  const auto step = rest.size();
  for (std::size_t i = 0; i < step; ++i) rows->push_back(rest.row(i));
  if (step == rest.size()) {
    state.carried.reset();
  } else {
    rest.rows().erase(rest.rows().begin(), rest.rows().begin() + static_cast<std::ptrdiff_t>(step));
  }
  return true;
}

// The generation that the list put back has as the latest list, once its rest is drawn: the
// list is then the copy as the window last read it, when no load has begun since it was put
// back, it was read after the window's last read of the copy's revision and no change notice
// waits. None when it is not, and must be read again.
std::optional<std::uint64_t> still_current(const MainState& state, std::uint64_t put_back) {
  if (state.generation != put_back || !state.loaded || state.loaded->partial ||
      state.loaded->at != stream::at(state) || !read_as_last(state, *state.loaded)) {
    return std::nullopt;
  }
  return put_back;
}

// Draws the rest of a list put back after a search, a step at a time, then reads the list again
// when it may have changed while it was put aside; `render_first` draws the window first. A
// change that comes while the rest is drawn brings its own load.
async::Task<void> settle(std::shared_ptr<MainView> view, bool render_first) {
  std::optional<std::uint64_t> put_back;
  {
    auto state = view->state();
    if (state->carried) put_back = state->generation;
  }
  if (render_first) view->render();
  while (land_rest(*view->state())) {
    view->render_stream();
    co_await async::yield_now();
  }
  std::optional<std::uint64_t> current;
  {
    auto state = view->state();
    current = put_back ? still_current(*state, *put_back) : std::nullopt;
    if (current) {
      state->loaded->generation = *current;
      // The copy was found unchanged after all (a refresh round was reading it at the put-back):
      // the keys wait for no other list.
      if (state->keys_wait_for) state->keys_wait_for = *current;
    }
  }
  if (current) {
    view->keys_may_go(*current);
    co_return;
  }
  view->reload();
}

// Whether the rows on screen stay there until those of the list now chosen come: new words of a
// search or a filter keep the last results in sight, another list does not borrow them.
void stand_in(MainState& state, bool stays) {
  if (state.loaded) state.loaded->standing = stays && state.loaded->at != stream::at(state);
}

// The list narrowed to `query` and `words`, the plain list it left kept for the way back.
void narrowed(MainState& state, std::string query, std::string words) {
  auto left = keepable(state);
  // A view's own rows are no results of a search of all mail: they do not stand in for them.
  const bool borrows = !plain(state) || query == state.query;
  state.query = std::move(query);
  state.within = std::move(words);
  state.aimed.reset();
  state.reading.reset();
  state.clear_marks();
  carry_list(state, std::move(left));
  stand_in(state, borrows);
}

}  // namespace

void MainView::pick(std::string name) {
  std::optional<std::string> space;
  if (auto workflow = app_->workflow.get()) {
    auto found = std::ranges::find(workflow->views, name, &model::WorkflowViewResponse::name);
    if (found != workflow->views.end()) space = found->space;
  }
  {
    auto state = this->state();
    state->navigated = true;
    if (space) state->space = std::move(*space);
    state->view = std::move(name);
    state->query.clear();
    state->before_query.reset();
    state->filter_text.clear();
    state->within.clear();
    state->palette_open = false;
    state->filter_open = false;
    state->search_all = false;
    state->aimed.reset();
    state->reading.reset();
    state->page.reset();
    state->clear_marks();
    state->read_here = {};
    state->carried.reset();
    stand_in(*state, false);
  }
  render();
  reload();
}

void MainView::pick_space(std::string_view space) {
  auto workflow = app_->workflow.get();
  if (!workflow) return;
  auto first = std::ranges::find(workflow->views, std::optional<std::string>(space),
                                 &model::WorkflowViewResponse::space);
  if (first == workflow->views.end()) return;
  pick(first->name);
}

void MainView::run_query(std::string query) {
  if (query == "is:draft" && !app_->can_write()) return;
  bool rest = false;
  {
    auto state = this->state();
    auto left = keepable(*state);
    state->query = std::move(query);
    state->filter_text.clear();
    state->palette_open = false;
    state->aimed.reset();
    state->reading.reset();
    state->page.reset();
    state->file_kind = "all";
    state->within.clear();
    state->filter_open = false;
    state->search_all = false;
    state->clear_marks();
    carry_list(*state, std::move(left));
    stand_in(*state, false);
    rest = state->carried.has_value();
  }
  render();
  if (!rest) {
    reload();
    return;
  }
  start([](std::shared_ptr<MainView> me) { return settle(std::move(me), false); });
}

void MainView::narrow(std::string query, std::string words, Draw draw) {
  bool rest = false;
  {
    auto state = this->state();
    narrowed(*state, std::move(query), std::move(words));
    rest = state->carried.has_value();
  }
  const bool now = draw == Draw::now;
  if (now) {
    render();
  } else {
    render_bar();
  }
  if (now && !rest) {
    reload();
    return;
  }
  start([now](std::shared_ptr<MainView> me) { return settle(std::move(me), !now); });
}

void MainView::type_selected(std::string kind) {
  {
    auto state = this->state();
    state->file_kind = std::move(kind);
    state->aimed.reset();
    state->reading.reset();
    state->clear_marks();
  }
  render();
}

void MainView::close_filter() {
  // The field that goes with the search takes no keys to the window's first control: they go
  // back to the list, or to its empty state when it has no rows.
  const bool keys_back = keys_on(kWithTheList);
  std::optional<std::string> restore;
  {
    auto state = this->state();
    state->filter_open = false;
    state->search_all = false;
    state->filter_text.clear();
    auto saved = std::exchange(state->saved_query, std::string());
    if (!state->within.empty() || saved != state->query) restore = std::move(saved);
  }
  if (restore) {
    narrow(std::move(*restore), "");
  } else {
    render();
  }
  if (keys_back) keys_to_list();
}

void MainView::run_search() {
  std::optional<std::string> words;
  {
    auto state = this->state();
    auto trimmed = std::string(platform::text::trim(state->filter_text));
    if (state->search_all && !trimmed.empty()) words = std::move(trimmed);
  }
  if (words) narrow(std::move(*words), "");
}

void MainView::track_view_rename(
    std::optional<std::pair<std::string, std::optional<std::string>>> rename) {
  state()->view_rename = std::move(rename);
}

void MainView::track_space_rename(const std::string& old, const model::WorkflowResponse* before,
                                  const model::WorkflowResponse* after) {
  if (before == nullptr) return;
  auto state = this->state();
  const auto& views = before->views;
  for (std::size_t i = 0; i < views.size(); ++i) {
    if (views[i].name != state->view || views[i].space != old) continue;
    std::optional<std::string> renamed;
    if (after != nullptr && i < after->views.size()) renamed = after->views[i].name;
    state->view_rename = std::pair{state->view, std::move(renamed)};
    break;
  }
  if (state->space != old) return;
  std::optional<std::string> renamed;
  const auto& spaces = before->spaces;
  auto found = std::ranges::find(spaces, old, &model::WorkflowSpaceResponse::name);
  if (found != spaces.end() && after != nullptr) {
    auto at = static_cast<std::size_t>(found - spaces.begin());
    if (at < after->spaces.size()) renamed = after->spaces[at].name;
  }
  state->space_rename = std::pair{old, std::move(renamed)};
}

void MainView::cancel_space_rename() {
  auto state = this->state();
  state->space_rename.reset();
  state->view_rename.reset();
}

}  // namespace zarno::main_view
