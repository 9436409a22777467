/*
 * Gives tasks their time either from the system, with one timer per sleep, or from a counter that
 * moves only through `advance`. A manual sleep files a pointer to its own wait list under its
 * deadline; `advance` removes the due entries and wakes them. Changes to that map also wake
 * `until_sleepers`, which then counts again.
 */
#include "platform/src/async/clock.hpp"

#include <boost/asio/steady_timer.hpp>

#include "platform/src/async/asio_bridge.hpp"

namespace platform::async {

namespace {

class SystemClock final : public Clock {
 public:
  Instant now() const override { return std::chrono::steady_clock::now(); }
  SystemTime system_now() const override { return std::chrono::system_clock::now(); }

  Task<void> sleep_until(Instant deadline) override {
    boost::asio::steady_timer timer(asio_bridge::make_strand(), deadline);
    co_await timer.async_wait(asio_bridge::use_task);
  }
};

}  // namespace

std::shared_ptr<Clock> system_clock() {
  static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

ManualClock::ManualClock(SystemTime system_start) : system_start_(system_start) {}

Clock::Instant ManualClock::now() const {
  std::lock_guard lock(mutex_);
  return Instant(elapsed_);
}

Clock::SystemTime ManualClock::system_now() const {
  std::lock_guard lock(mutex_);
  return system_start_ + std::chrono::duration_cast<SystemTime::duration>(elapsed_);
}

Task<void> ManualClock::sleep_until(Instant deadline) {
  // Each sleeper has a list of its own, so that one wake reaches only it.
  detail::cancellation_point();
  detail::WaitList sleeper;
  std::unique_lock lock(mutex_);
  if (deadline <= Instant(elapsed_)) co_return;
  // The order number keeps equal deadlines apart as keys: with deadlines 5, 5 and 9, advancing to
  // 7 wakes both fives in arrival order and leaves the 9.
  const auto key = std::pair(deadline, next_order_++);
  sleepers_.emplace(key, &sleeper);
  sleepers_changed_.wake_all();
  // Armed before the mutex is released, so an `advance` right after the unlock finds a waiter to
  // wake.
  Waiter waiter(sleeper);
  lock.unlock();
  try {
    co_await waiter;
  } catch (const Cancelled&) {
    // The map points into this frame, so the entry must go before the frame does.
    std::lock_guard relock(mutex_);
    sleepers_.erase(key);  // Gone already if `advance` got to it first.
    sleepers_changed_.wake_all();
    throw;
  }
}

void ManualClock::advance(Duration by) {
  std::lock_guard lock(mutex_);
  elapsed_ += by;
  const Instant now(elapsed_);
  while (!sleepers_.empty() && sleepers_.begin()->first.first <= now) {
    detail::WaitList* sleeper = sleepers_.begin()->second;
    sleepers_.erase(sleepers_.begin());
    sleeper->wake_all();
  }
  sleepers_changed_.wake_all();
}

std::size_t ManualClock::sleepers() const {
  std::lock_guard lock(mutex_);
  return sleepers_.size();
}

Task<void> ManualClock::until_sleepers(std::size_t count) {
  // A wake only says that the map may have changed, so each round checks the count afresh.
  for (;;) {
    detail::cancellation_point();
    std::unique_lock lock(mutex_);
    if (sleepers_.size() >= count) co_return;
    Waiter waiter(sleepers_changed_);
    lock.unlock();
    co_await waiter;
  }
}

}  // namespace platform::async
