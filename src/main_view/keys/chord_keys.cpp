#include <chrono>
#include <memory>

#include "platform/src/async/time.hpp"
#include "src/main_view/controller.hpp"
#include "src/main_view/keys/chord.hpp"

namespace zarno::main_view {
namespace {

// A second after its "g" was handled the chord lapses, unless a newer "g" has taken its place.
// One whose "g" carried its time is kept, marked: a second key typed in time may still be on its
// way, and the keys' own times judge it.
async::Task<void> expire_chord(std::shared_ptr<MainView> view, std::uint64_t stamp) {
  co_await async::sleep(std::chrono::milliseconds(keys::kChordMilliseconds));
  auto state = view->state();
  if (!state->chord || state->chord->stamp != stamp) co_return;
  if (state->chord->pressed) {
    state->chord->lapsed = true;
  } else {
    state->chord.reset();
  }
}

}  // namespace

void MainView::g_key(std::optional<std::uint32_t> pressed) {
  std::uint64_t stamp = 0;
  {
    auto state = this->state();
    if (state->hold || state->purge || state->help_open) return;
    stamp = app_->next_undo_id();
    state->chord = keys::Chord{.stamp = stamp, .pressed = pressed};
  }
  start([stamp](std::shared_ptr<MainView> me) { return expire_chord(std::move(me), stamp); });
}

}  // namespace zarno::main_view
