#include <algorithm>
#include <optional>
#include <utility>

#include "platform/src/text.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/list/shown.hpp"

// Which list the main window shows: its view, query and narrowing words, and the filter bar.
namespace zarno::main_view {
namespace {

// A plain list: a view itself, neither searched nor narrowed.
bool plain(const MainState& state) { return state.query.empty() && state.within.empty(); }

// The plain list on screen, whole, with its cursor: what a search started over it keeps.
std::optional<stream::Kept> keepable(const MainState& state) {
  if (!plain(state) || !state.loaded || state.loaded->partial ||
      state.loaded->at != stream::at(state)) {
    return std::nullopt;
  }
  return stream::Kept{.list = *state.loaded, .aimed = state.aimed};
}

// After the list's key changed: a search started over a plain list keeps it, and back at that
// list it shows as it was, its cursor on the same row, until the load that follows brings any
// change.
void carry_list(MainState& state, std::optional<stream::Kept> left) {
  if (!plain(state)) {
    if (left) state.before_query = std::move(left);
    return;
  }
  auto kept = std::exchange(state.before_query, std::nullopt);
  if (!kept || kept->list.at != stream::at(state)) return;
  state.loaded = std::move(kept->list);
  state.aimed = std::move(kept->aimed);
}

// Whether the rows on screen stay there until those of the list now chosen come: new words of a
// search or a filter keep the last results in sight, another list does not borrow them.
void stand_in(MainState& state, bool stays) {
  if (state.loaded) state.loaded->standing = stays && state.loaded->at != stream::at(state);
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
  }
  render();
  reload();
}

void MainView::narrow(std::string query, std::string words) {
  {
    auto state = this->state();
    auto left = keepable(*state);
    state->query = std::move(query);
    state->within = std::move(words);
    state->aimed.reset();
    state->reading.reset();
    state->clear_marks();
    carry_list(*state, std::move(left));
    stand_in(*state, true);
  }
  render();
  reload();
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
