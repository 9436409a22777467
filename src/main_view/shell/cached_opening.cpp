/*
 * Resets the window to a fresh view when the workspace differs from the one it opened with, and
 * shows a notification's page; each is taken once.
 */
#include "src/main_view/controller.hpp"

namespace zarno::main_view {

void MainView::reconcile_cached_opening(std::optional<std::string> workspace) {
  {
    auto state = this->state();
    auto opening = std::exchange(state->opening, std::nullopt);
    if (!opening || opening == workspace) return;
    const auto fresh = MainState::fresh();
    state->view = fresh.view;
    state->space = fresh.space;
    state->navigated = false;
    state->loaded.reset();
    // A load still under way carries the older generation, so it lands nothing here.
    ++state->generation;
  }
  app_->workflow.set(std::nullopt);
  clear_drawn_rows();
  render();
}

void MainView::open_notification() {
  // Taking the target leaves none, so a repeated call returns without rendering.
  auto target = app_->notification_target.with(
      [](std::optional<std::string>& held) { return std::exchange(held, std::nullopt); });
  if (!target) return;
  state()->page = std::move(*target);
  render();
}

}  // namespace zarno::main_view
