/*
 * Takes and returns permits by changing one count under the wait list's mutex; waiters claim
 * theirs inside the wait's predicate.
 */
#include "platform/src/async/semaphore.hpp"

namespace platform::async {

Task<Semaphore::Permit> Semaphore::acquire(std::size_t count) {
  co_await detail::until(list_, [this, count] {
    // With 3 available, a request for 5 takes nothing and holds nothing back: a request for 2 can
    // still succeed.
    if (available_ < count) return false;
    available_ -= count;
    return true;
  });
  co_return Permit(this, count);
}

std::optional<Semaphore::Permit> Semaphore::try_acquire(std::size_t count) {
  std::unique_lock lock(list_.mutex());
  if (available_ < count) return std::nullopt;
  available_ -= count;
  return Permit(this, count);
}

void Semaphore::add_permits(std::size_t count) noexcept {
  std::unique_lock lock(list_.mutex());
  available_ += count;
  // Waiters want different counts, so each looks again.
  list_.wake_all(lock);
}

std::size_t Semaphore::available() const noexcept {
  std::unique_lock lock(list_.mutex());
  return available_;
}

}  // namespace platform::async
