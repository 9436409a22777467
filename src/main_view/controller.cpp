/*
 * Makes the window's controller from its parts with a fresh state, and starts no work.
 */
#include "src/main_view/controller.hpp"

namespace zarno::main_view {

// application_ is built from the member app_, since parts.app has been moved from by then; app_
// must stay declared before it.
MainView::MainView(Parts parts)
    : app_(std::move(parts.app)),
      handle_(std::move(parts.handle)),
      window_(std::move(parts.window)),
      invoke_(std::move(parts.invoke)),
      application_(app_),
      runtime_(parts.runtime),
      state_(MainState::fresh()) {}

std::shared_ptr<MainView> MainView::create(Parts parts) {
  return std::make_shared<MainView>(std::move(parts));
}

}  // namespace zarno::main_view
