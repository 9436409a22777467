/*
 * Implements the batches and window services that window code uses. Window state is looked up by
 * owner under the shared mutex, while calls to the framework are made without holding it. Waiting
 * works on the window's signals, which are shared, so a coroutine can keep them after the state is
 * removed.
 */
#include "platform/src/async/concurrently.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/ui/state.hpp"
#include "ravu/core/ui/view.hpp"

namespace ravu::ui {

namespace async = platform::async;
namespace json = platform::json;

BatchHold::BatchHold(owner::WindowOwner owner, std::shared_ptr<Inner> shared)
    : owner_(std::move(owner)), shared_(std::move(shared)) {
  std::lock_guard lock(shared_->mutex);
  // `held_` stays false when the window is gone, so the destructor releases only a hold that was
  // counted.
  if (auto* window = shared_->window(owner_)) {
    ++window->holds;
    held_ = true;
  }
}

BatchHold::~BatchHold() {
  if (!held_) return;
  bool flush_now = false;
  {
    std::lock_guard lock(shared_->mutex);
    if (auto* window = shared_->window(owner_)) {
      if (window->holds > 0) --window->holds;
      flush_now = window->holds == 0 && window->flush_scheduled;
    }
  }
  // Called after the inner scope has released the mutex. With two nested holds, the inner release
  // takes `holds` from 2 to 1 and flushes nothing; the outer one reaches 0 and flushes if a flush
  // was scheduled.
  if (flush_now) flush(shared_, owner_);
}

NativeWindow::NativeWindow(owner::WindowOwner owner, std::shared_ptr<Inner> shared)
    : owner_(std::move(owner)), shared_(std::move(shared)) {}

namespace {

// The window's signals while it has state, else null.
std::shared_ptr<WindowSignals> signals_of(Inner& shared, const owner::WindowOwner& owner) {
  std::lock_guard lock(shared.mutex);
  auto* window = shared.window(owner);
  return window ? window->signals : nullptr;
}

async::Task<void> until_closed(std::shared_ptr<WindowSignals> signals) {
  // The waiter is made before the token is read; in the other order, a close falling between the
  // two could be missed.
  auto wait = signals->closed_wake.waiter();
  if (signals->token.cancelled()) co_return;
  co_await wait;
}

platform::Error window_closed() { return platform::Error("Window closed"); }

}  // namespace

async::Task<platform::Result<json::Value>> NativeWindow::invoke(std::string command,
                                                                json::Value arguments) const {
  // Copies of the members let the rest of the coroutine run without touching this object, which
  // may be gone when it resumes.
  auto shared = shared_;
  auto owner = owner_;
  std::shared_ptr<WindowSignals> signals;
  if (shared->framework->is_window_live(owner)) signals = signals_of(*shared, owner);
  if (!signals) co_return std::unexpected(window_closed());
  auto call = shared->framework->invoke(owner, std::move(command), std::move(arguments),
                                        signals->token.token());
  auto outcome = co_await async::first_of(std::move(call), until_closed(signals));
  // Index 1 means that `until_closed` finished first, so the window went before the command was
  // done.
  if (outcome.index() == 1) co_return std::unexpected(window_closed());
  auto result = std::move(std::get<0>(outcome));
  // The window's token also cancels the command, whose own error may arrive before the close does.
  // It is recognised by its exact text and turned into the same "Window closed" error.
  if (!result && result.error().text() == "Request cancelled") {
    co_return std::unexpected(window_closed());
  }
  co_return result;
}

platform::Result<runtime::NativeChannel> NativeWindow::channel() const {
  if (!shared_->framework->is_window_live(owner_) || !signals_of(*shared_, owner_)) {
    return platform::fail("channel delivery is unavailable");
  }
  return shared_->framework->open_native_channel(owner_);
}

void NativeWindow::pass_held_keys(std::string label) const {
  std::lock_guard lock(shared_->mutex);
  auto* window = shared_->window(owner_);
  if (window != nullptr && window->running_hold) window->keys_to = std::move(label);
}

bool NativeWindow::live() const {
  if (!shared_->framework->is_window_live(owner_) || shared_->framework->shutting_down()) {
    return false;
  }
  // The host closes the view before the framework lets the window go; in between the window
  // takes no new work either.
  auto signals = signals_of(*shared_, owner_);
  return signals && !signals->token.cancelled();
}

void NativeWindow::hold_close(bool hold) const { shared_->framework->hold_close(owner_, hold); }

async::Task<bool> NativeWindow::close_requested() const {
  auto signals = signals_of(*shared_, owner_);
  if (!signals) co_return false;
  auto outcome =
      co_await async::first_of(signals->close_requested.notified(), until_closed(signals));
  // A request may win the race while the window is already closing; the token check turns that
  // into false.
  co_return outcome.index() == 0 && !signals->token.cancelled();
}

async::Task<void> NativeWindow::closed() const {
  auto signals = signals_of(*shared_, owner_);
  if (!signals) co_return;
  // The signals are handed over to `until_closed`, which keeps them alive for as long as it waits.
  co_await until_closed(std::move(signals));
}

std::optional<std::string> NativeWindow::size_class() const {
  std::lock_guard lock(shared_->mutex);
  auto* window = shared_->window(owner_);
  return window ? window->size_class : std::nullopt;
}

}  // namespace ravu::ui
