#include "platform/src/async/mutex.hpp"

#include "platform/src/async/runtime.hpp"

namespace platform::async {

Task<Mutex::Guard> Mutex::lock() {
  detail::cancellation_point();
  std::unique_lock lock(list_.mutex());
  if (!std::exchange(locked_, true)) co_return Guard(this);
  // The wake that ends this wait hands the lock over; a cancelled wait is passed by.
  Waiter waiter(list_, lock);
  lock.unlock();
  co_await waiter;
  co_return Guard(this);
}

std::optional<Mutex::Guard> Mutex::try_lock() {
  std::unique_lock lock(list_.mutex());
  if (std::exchange(locked_, true)) return std::nullopt;
  return Guard(this);
}

Mutex::Guard Mutex::lock_blocking() {
  Runtime waiting({.name = "mutex-wait", .threads = 0, .blocking_threads = 1});
  return waiting.block_on(lock());
}

void Mutex::unlock() noexcept {
  std::unique_lock lock(list_.mutex());
  if (!list_.wake_one(lock)) locked_ = false;
}

}  // namespace platform::async
