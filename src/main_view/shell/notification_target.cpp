#include "src/main_view/controller.hpp"

namespace zarno::main_view {

// Takes the waiting target out as it reads it, so one target opens one page and a second call
// finds nothing and renders nothing.
void MainView::open_notification() {
  auto target = app_->notification_target.with(
      [](std::optional<std::string>& held) { return std::exchange(held, std::nullopt); });
  if (!target) return;
  state()->page = std::move(*target);
  render();
}

}  // namespace zarno::main_view
