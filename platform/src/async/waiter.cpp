/*
 * Suspends a task on a wait list and resumes it exactly once, by a wake or by its cancellation.
 * Both take the list's mutex, unlink the waiter and then call settle, where the first to change
 * the atomic state wins. A waiter settled before it suspends is not resumed; await_suspend sees
 * the changed state and lets the task run on.
 */
#include "platform/src/async/waiter.hpp"

#include "platform/src/async/task_core.hpp"

namespace platform::async {

Waiter::Waiter(detail::WaitList& list, Shield shield) : list_(list), shield_(shield) {
  std::lock_guard lock(list_.mutex_);
  list_.link(*this);
}

Waiter::Waiter(detail::WaitList& list, const std::unique_lock<std::mutex>&, Shield shield)
    : list_(list), shield_(shield) {
  list_.link(*this);
}

Waiter::~Waiter() {
  // Waits for a cancellation callback running elsewhere before the wait goes.
  on_cancel_.reset();
  // Taken only after the reset above: a running callback needs this mutex, so waiting for it with
  // the mutex held would deadlock.
  std::lock_guard lock(list_.mutex_);
  list_.unlink(*this);
}

bool Waiter::await_suspend(std::coroutine_handle<> awaiting) {
  task_ = &detail::require_task("a wait outside a task");
  awaiting_ = awaiting;
  if (shield_ == Shield::no) {
    // Runs at once, here, when the task is already cancelled.
    on_cancel_.emplace(task_->cancel().token().native(), OnCancel{this});
  }
  // Fails if a wake or cancellation has already settled the wait; returning false then continues
  // straight into await_resume. The task and handle are written before this exchange, since settle
  // may use them as soon as it succeeds.
  State armed = armed_state;
  return state_.compare_exchange_strong(armed, waiting_state, std::memory_order_acq_rel);
}

void Waiter::await_resume() {
  on_cancel_.reset();
  if (state_.load(std::memory_order_acquire) == cancelled_state) throw Cancelled();
}

void Waiter::OnCancel::operator()() const noexcept {
  auto& list = waiter->list_;
  std::lock_guard lock(list.mutex_);
  list.unlink(*waiter);
  waiter->settle(cancelled_state);
}

bool Waiter::settle(State to) noexcept {
  State seen = state_.load(std::memory_order_acquire);
  while (seen == armed_state || seen == waiting_state) {
    // A failed exchange reloads `seen`, so a move from armed to waiting in between is noticed and
    // the task still gets resumed.
    if (state_.compare_exchange_weak(seen, to, std::memory_order_acq_rel)) {
      if (seen == waiting_state) task_->resume(awaiting_);
      return true;
    }
  }
  return false;
}

namespace detail {

void cancellation_point() {
  if (auto* task = current_task(); task != nullptr && task->cancel().cancelled()) {
    throw Cancelled();
  }
}

void WaitList::link(Waiter& waiter) noexcept {
  waiter.prev_ = tail_;
  waiter.next_ = nullptr;
  if (tail_) {
    tail_->next_ = &waiter;
  } else {
    head_ = &waiter;
  }
  tail_ = &waiter;
  waiter.linked_ = true;
}

void WaitList::unlink(Waiter& waiter) noexcept {
  // The destructor unlinks again after a wake or cancellation already has, so a second call must
  // do nothing.
  if (!waiter.linked_) return;
  (waiter.prev_ ? waiter.prev_->next_ : head_) = waiter.next_;
  (waiter.next_ ? waiter.next_->prev_ : tail_) = waiter.prev_;
  waiter.prev_ = waiter.next_ = nullptr;
  waiter.linked_ = false;
}

void WaitList::wake_all(const std::unique_lock<std::mutex>&) noexcept {
  while (head_) {
    Waiter& waiter = *head_;
    unlink(waiter);
    waiter.settle(Waiter::woken_state);
  }
}

bool WaitList::wake_one(const std::unique_lock<std::mutex>&) noexcept {
  while (head_) {
    Waiter& waiter = *head_;
    unlink(waiter);
    if (waiter.settle(Waiter::woken_state)) return true;
  }
  return false;
}

void WaitList::wake_all() noexcept {
  std::unique_lock lock(mutex_);
  wake_all(lock);
}

bool WaitList::wake_one() noexcept {
  std::unique_lock lock(mutex_);
  return wake_one(lock);
}

}  // namespace detail
}  // namespace platform::async
