#pragma once

#include <cstddef>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/src/async/task.hpp"
#include "platform/src/async/waiter.hpp"

namespace platform::async {

// A count of permits for tasks. Waiting suspends the task; permits go back when the Permit that
// holds them is dropped. Any thread may add or release permits.
class Semaphore {
 public:
  class [[nodiscard]] Permit {
   public:
    Permit(Permit&& other) noexcept
        : semaphore_(std::exchange(other.semaphore_, nullptr)), count_(other.count_) {}
    Permit& operator=(Permit&& other) noexcept {
      if (this != &other) {
        release();
        semaphore_ = std::exchange(other.semaphore_, nullptr);
        count_ = other.count_;
      }
      return *this;
    }
    ~Permit() { release(); }

    // Keeps the permits from going back: the semaphore has that many fewer from now on.
    void forget() noexcept { semaphore_ = nullptr; }

   private:
    friend Semaphore;
    Permit(Semaphore* semaphore, std::size_t count) noexcept
        : semaphore_(semaphore), count_(count) {}
    void release() noexcept {
      if (semaphore_) std::exchange(semaphore_, nullptr)->add_permits(count_);
    }
    Semaphore* semaphore_;
    std::size_t count_;
  };

  explicit Semaphore(std::size_t permits) : available_(permits) {}
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Completes holding `count` permits, taken all at once. Cancellable; a cancelled wait holds
  // nothing. The semaphore must outlive the wait and the permit.
  Task<Permit> acquire(std::size_t count = 1);
  std::optional<Permit> try_acquire(std::size_t count = 1);

  void add_permits(std::size_t count) noexcept;
  std::size_t available() const noexcept;

 private:
  mutable detail::WaitList list_;
  std::size_t available_;  // Guarded by the list's mutex.
};

}  // namespace platform::async
