#include "platform/src/async/mutex.hpp"

namespace platform::async {

Task<Mutex::Guard> Mutex::lock() {
  co_await detail::until(list_, [this] { return !std::exchange(locked_, true); });
  co_return Guard(this);
}

std::optional<Mutex::Guard> Mutex::try_lock() {
  std::unique_lock lock(list_.mutex());
  if (std::exchange(locked_, true)) return std::nullopt;
  return Guard(this);
}

void Mutex::unlock() noexcept {
  std::unique_lock lock(list_.mutex());
  locked_ = false;
  list_.wake_one(lock);
}

}  // namespace platform::async
