/*
 * Counts live tasks through tokens and lets a coroutine wait until the tracker is closed and the
 * count is zero. Tokens and trackers share one state; close and each token's destructor change it
 * under the mutex, then notify waiters, which check again.
 */
#include "ravu/core/runtime/tracker.hpp"

#include <stop_token>
#include <variant>

#include "platform/src/async/oneshot.hpp"

namespace ravu::runtime {

struct TaskTracker::Token::Shared {
  std::mutex mutex;
  std::size_t live = 0;
  bool closed = false;
  async::Notifier changed;
};

// A moved-from token holds no state and must not lower the count.
TaskTracker::Token::~Token() {
  if (!shared_) return;
  {
    std::scoped_lock lock(shared_->mutex);
    --shared_->live;
  }
  shared_->changed.notify_all();
}

TaskTracker::TaskTracker() : shared_(std::make_shared<Token::Shared>()) {}

TaskTracker::Token TaskTracker::track() const {
  std::scoped_lock lock(shared_->mutex);
  ++shared_->live;
  return Token(shared_);
}

void TaskTracker::close() const {
  {
    std::scoped_lock lock(shared_->mutex);
    shared_->closed = true;
  }
  shared_->changed.notify_all();
}

std::size_t TaskTracker::live() const {
  std::scoped_lock lock(shared_->mutex);
  return shared_->live;
}

async::Task<void> TaskTracker::wait() const {
  // Keeps the state alive in the coroutine even if the tracker goes first.
  auto shared = shared_;
  for (;;) {
    // Taken before the check, so a change between the check and the co_await is not missed.
    auto changed = shared->changed.waiter();
    {
      std::scoped_lock lock(shared->mutex);
      if (shared->closed && shared->live == 0) co_return;
    }
    co_await changed;
  }
}

async::Task<void> until_cancelled(async::CancelToken token) {
  auto [sender, receiver] = async::oneshot::channel<std::monostate>();
  // Runs at once if the token is already cancelled.
  std::stop_callback on_cancel(token.native(), [&sender] { sender.send({}); });
  co_await receiver.receive();
}

}  // namespace ravu::runtime
