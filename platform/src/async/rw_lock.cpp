/*
 * Readers and writers wait on one list, and the predicates themselves claim the lock, so a wait
 * that completes already holds it and its guard just gives it back.
 */
#include "platform/src/async/rw_lock.hpp"

namespace platform::async {

Task<RwLock::ReadGuard> RwLock::read() {
  co_await detail::until(list_, [this] {
    // With two readers inside and one writer waiting, a third reader waits too.
    if (writer_ || writers_waiting_ > 0) return false;
    ++readers_;
    return true;
  });
  co_return ReadGuard(this);
}

Task<RwLock::WriteGuard> RwLock::write() {
  {
    std::unique_lock lock(list_.mutex());
    ++writers_waiting_;
  }
  try {
    co_await detail::until(list_, [this] {
      if (writer_ || readers_ > 0) return false;
      writer_ = true;
      // Uncounted here on success; the handler below does it for a cancelled wait.
      --writers_waiting_;
      return true;
    });
  } catch (const Cancelled&) {
    std::unique_lock lock(list_.mutex());
    --writers_waiting_;
    list_.wake_all(lock);  // Readers held back by this writer may go on.
    throw;
  }
  co_return WriteGuard(this);
}

void RwLock::release(bool exclusive) noexcept {
  std::unique_lock lock(list_.mutex());
  if (exclusive) {
    writer_ = false;
  } else {
    --readers_;
  }
  if (!writer_ && readers_ == 0) list_.wake_all(lock);
}

}  // namespace platform::async
