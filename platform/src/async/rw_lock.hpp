#pragma once

#include <cstddef>
#include <mutex>
#include <utility>

#include "platform/src/async/task.hpp"
#include "platform/src/async/waiter.hpp"

namespace platform::async {

// A reader-writer lock for tasks: many readers or one writer, and waiting suspends the task. A
// waiting writer holds back new readers, so that writers are not starved. It cannot be poisoned.
// The lock must outlive its waits and guards; any thread may release a guard.
class RwLock {
 public:
  template <bool Exclusive>
  class [[nodiscard]] Guard {
   public:
    Guard(Guard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        lock_ = std::exchange(other.lock_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }

   private:
    friend RwLock;
    explicit Guard(RwLock* lock) noexcept : lock_(lock) {}
    void release() noexcept {
      if (lock_) std::exchange(lock_, nullptr)->release(Exclusive);
    }
    RwLock* lock_;
  };
  using ReadGuard = Guard<false>;
  using WriteGuard = Guard<true>;

  RwLock() = default;
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  // Each completes holding the lock. Cancellable; a cancelled wait holds nothing.
  Task<ReadGuard> read();
  Task<WriteGuard> write();

 private:
  void release(bool exclusive) noexcept;

  detail::WaitList list_;
  // Guarded by the list's mutex.
  std::size_t readers_ = 0;
  std::size_t writers_waiting_ = 0;
  bool writer_ = false;
};

}  // namespace platform::async
