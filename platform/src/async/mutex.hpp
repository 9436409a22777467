#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/src/async/task.hpp"
#include "platform/src/async/waiter.hpp"

namespace platform::async {

// A mutual-exclusion lock for tasks: waiting for it suspends the task, not the thread, so it may
// be held across awaits. Waiters get it in the order they came. It cannot be poisoned: a holder
// that unwinds releases it. Any thread may release a guard.
class Mutex {
 public:
  // Holds the lock until it is dropped.
  class [[nodiscard]] Guard {
   public:
    Guard(Guard&& other) noexcept : mutex_(std::exchange(other.mutex_, nullptr)) {}
    Guard& operator=(Guard&& other) noexcept {
      if (this != &other) {
        release();
        mutex_ = std::exchange(other.mutex_, nullptr);
      }
      return *this;
    }
    ~Guard() { release(); }

   private:
    friend Mutex;
    explicit Guard(Mutex* mutex) noexcept : mutex_(mutex) {}
    void release() noexcept {
      if (mutex_) std::exchange(mutex_, nullptr)->unlock();
    }
    Mutex* mutex_;
  };

  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Completes holding the lock. Cancellable; a cancelled wait holds nothing. The mutex must
  // outlive the wait and the guard.
  Task<Guard> lock();
  std::optional<Guard> try_lock();
  // Blocks the calling thread until it holds the lock; for a thread outside every runtime, such
  // as one that finishes work after the runtimes are gone. Never from a task.
  Guard lock_blocking();

 private:
  void unlock() noexcept;

  detail::WaitList list_;
  bool locked_ = false;  // Guarded by the list's mutex.
};

}  // namespace platform::async
