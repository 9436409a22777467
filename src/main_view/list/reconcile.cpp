/*
 * Undoes an opening whose workspace proves to be another or none, then draws afresh.
 */
#include "src/main_view/controller.hpp"

namespace zarno::main_view {

void MainView::reconcile_cached_opening(std::optional<std::string> workspace) {
  {
    auto state = this->state();
    // Taken out before the check, so a second call finds no opening and returns.
    auto opening = std::exchange(state->opening, std::nullopt);
    if (!opening || (workspace && *workspace == *opening)) return;
    const MainState defaults;
    state->view = defaults.view;
    state->space = defaults.space;
    state->navigated = false;
    state->loaded.reset();
    ++state->generation;
  }
  app_->workflow.set(std::nullopt);
  clear_drawn_rows();
  render();
}

}  // namespace zarno::main_view
