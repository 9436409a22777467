#include <chrono>
#include <memory>

#include "platform/src/async/time.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/keys/chord.hpp"

namespace zarno::main_view {
namespace {

// Clears the chord a second after its "g", unless a newer "g" has taken its place.
async::Task<void> expire_chord(std::shared_ptr<MainView> view, std::uint64_t stamp) {
  co_await async::sleep(std::chrono::milliseconds(keys::kChordMilliseconds));
  auto state = view->state();
  if (state->chord == stamp) state->chord.reset();
}

}  // namespace

void MainView::g_key() {
  std::uint64_t stamp = 0;
  {
    auto state = this->state();
    if (state->hold || state->purge || state->help_open) return;
    stamp = app_->next_undo_id();
    state->chord = stamp;
  }
  start([stamp](std::shared_ptr<MainView> me) { return expire_chord(std::move(me), stamp); });
}

}  // namespace zarno::main_view
