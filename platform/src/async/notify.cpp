#include "platform/src/async/notify.hpp"

namespace platform::async {

void Notify::notify_one() noexcept {
  std::unique_lock lock(list_.mutex());
  if (!list_.wake_one(lock)) permit_ = true;
}

Task<void> Notify::notified() {
  detail::cancellation_point();  // A cancelled task leaves the permit to the next waiter.
  std::unique_lock lock(list_.mutex());
  if (permit_) {
    permit_ = false;
    co_return;
  }
  // A wake that reaches this waiter is the notification itself: nothing is left to take.
  Waiter waiter(list_, lock);
  lock.unlock();
  co_await waiter;
}

}  // namespace platform::async
