#pragma once

#include <coroutine>
#include <memory>
#include <mutex>

#include "platform/src/async/task.hpp"
#include "platform/src/async/waiter.hpp"

namespace platform::async {

// A wake-all signal that stores nothing. A wait is armed when `waiter()` makes it, before it is
// awaited, so "make the waiter, check the state, await" never misses a wake that follows the
// check; a wake reaches exactly the waits armed at that moment, and one with none armed is lost.
// Any thread may notify. Shared through a std::shared_ptr by those who watch the same thing.
class Notifier {
 public:
  Notifier() = default;
  Notifier(const Notifier&) = delete;
  Notifier& operator=(const Notifier&) = delete;

  // An armed wait, to await once by a task. It can be made anywhere and moved, for instance into
  // the task that will await it. The notifier must outlive it.
  class [[nodiscard]] Wait {
   public:
    bool woken() const noexcept { return waiter_->woken(); }

    bool await_ready() const noexcept { return waiter_->await_ready(); }
    bool await_suspend(std::coroutine_handle<> awaiting) {
      return waiter_->await_suspend(awaiting);
    }
    // A wake hands nothing over, so a task cancelled meanwhile may drop it.
    void await_resume() {
      waiter_->await_resume();
      detail::cancellation_point();
    }

   private:
    friend Notifier;
    explicit Wait(std::unique_ptr<Waiter> waiter) : waiter_(std::move(waiter)) {}
    std::unique_ptr<Waiter> waiter_;
  };

  Wait waiter() { return Wait(std::make_unique<Waiter>(list_)); }

  void notify_all() noexcept { list_.wake_all(); }

 private:
  detail::WaitList list_;
};

// A wake for one task that is kept when nobody waits. `notify_one` wakes one waiting task, or,
// when none waits, stores a single permit that the next `notified` takes at once; more
// notifications than that are not counted. Any thread may notify.
class Notify {
 public:
  Notify() = default;
  Notify(const Notify&) = delete;
  Notify& operator=(const Notify&) = delete;

  void notify_one() noexcept;

  // Completes on a notification. Cancellable; a notification is never lost to a waiter that was
  // cancelled at the same time. The Notify must outlive the wait.
  Task<void> notified();

 private:
  detail::WaitList list_;
  bool permit_ = false;  // Guarded by the list's mutex.
};

}  // namespace platform::async
