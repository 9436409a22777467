#pragma once

#include <atomic>
#include <coroutine>
#include <mutex>
#include <optional>
#include <stop_token>

#include "platform/src/async/task.hpp"

namespace platform::async {

namespace detail {
class TaskCore;
class WaitList;
}  // namespace detail

// Whether a wait ends early when its task is cancelled. A shielded wait is for what must be
// waited out whatever happens, such as a child's unwinding or work already handed to a thread.
enum class Shield { no, yes };

// One armed wait on a wait list. It is armed from the moment it is made: a wake that comes after
// that, even before the task awaits it, ends the wait, and a wake that came before is not seen.
// Awaiting it suspends the running task until that wake, or until the task is cancelled, in which
// case the await throws Cancelled. Neither copied nor moved; awaited at most once, by the task that
// made it.
class Waiter {
 public:
  explicit Waiter(detail::WaitList& list, Shield shield = Shield::no);
  // Arms the wait while the caller holds the list's mutex, so that a check of some state under
  // that mutex and the arming are one step.
  Waiter(detail::WaitList& list, const std::unique_lock<std::mutex>& held,
         Shield shield = Shield::no);
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;
  ~Waiter();

  // True once a wake has reached this wait.
  bool woken() const noexcept { return state_.load(std::memory_order_acquire) == woken_state; }

  bool await_ready() const noexcept { return woken(); }
  bool await_suspend(std::coroutine_handle<> awaiting);
  void await_resume();

 private:
  friend class detail::WaitList;

  enum State { armed_state, waiting_state, woken_state, cancelled_state };

  struct OnCancel {
    Waiter* waiter;
    void operator()() const noexcept;
  };

  // Moves an open wait to `to` and resumes its task if it was suspended. Only the first of a wake
  // and a cancellation succeeds.
  bool settle(State to) noexcept;

  detail::WaitList& list_;
  Waiter* prev_ = nullptr;
  Waiter* next_ = nullptr;
  bool linked_ = false;  // Guarded by the list's mutex.
  Shield shield_;
  std::atomic<State> state_{armed_state};
  std::coroutine_handle<> awaiting_;
  detail::TaskCore* task_ = nullptr;
  std::optional<std::stop_callback<OnCancel>> on_cancel_;
};

namespace detail {

// The waits armed on one thing, with the mutex that guards that thing's state. Wakes only reach
// waits armed at that moment; nothing is stored. Any thread may wake.
class WaitList {
 public:
  WaitList() = default;
  WaitList(const WaitList&) = delete;
  WaitList& operator=(const WaitList&) = delete;

  std::mutex& mutex() noexcept { return mutex_; }

  // Each wakes armed waits; the caller holds the mutex. `wake_one` passes over waits already
  // cancelled and tells whether it woke one.
  void wake_all(const std::unique_lock<std::mutex>& held) noexcept;
  bool wake_one(const std::unique_lock<std::mutex>& held) noexcept;

  // The same, taking the mutex.
  void wake_all() noexcept;
  bool wake_one() noexcept;

 private:
  friend class platform::async::Waiter;

  void link(Waiter& waiter) noexcept;
  void unlink(Waiter& waiter) noexcept;

  std::mutex mutex_;
  Waiter* head_ = nullptr;
  Waiter* tail_ = nullptr;
};

}  // namespace detail
}  // namespace platform::async

namespace platform::async::detail {

// Throws Cancelled when the running task has been cancelled. Every wait that can complete without
// suspending passes here first, so that a cancelled task meets its cancellation at each wait, not
// only at those that happen to suspend. Outside a task it does nothing.
void cancellation_point();

// Waits until `ready()`, checked under the list's mutex, holds. Unless shielded, a cancelled task
// leaves with Cancelled before each check, so that a `ready` that takes something (a value, a
// permit) takes nothing once the task is cancelled, even when a wake had already reached it. The
// caller keeps the list alive until the wait ends.
template <class Ready>
Task<void> until(WaitList& list, Ready ready, Shield shield = Shield::no) {
  for (;;) {
    if (shield == Shield::no) cancellation_point();
    std::unique_lock lock(list.mutex());
    if (ready()) co_return;
    Waiter waiter(list, lock, shield);
    lock.unlock();
    co_await waiter;
  }
}

}  // namespace platform::async::detail
