#pragma once

#include <memory>
#include <mutex>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/src/async/task.hpp"
#include "platform/src/async/task_core.hpp"
#include "platform/src/async/waiter.hpp"

namespace platform::async {

namespace detail {

// What two tasks run side by side tell the one that waits for them.
struct Pair {
  WaitList list;
  // Guarded by the list's mutex.
  int first_ended = -1;
  int first_failed = -1;
  int ended = 0;
};

// Runs one side and reports, as it ends, that it ended and whether by an exception.
template <class T>
Task<T> side(Task<T> task, std::shared_ptr<Pair> pair, int index) {
  struct Report {
    Pair& pair;
    int index;
    bool failed = false;
    ~Report() {
      std::unique_lock lock(pair.list.mutex());
      if (pair.first_ended < 0) pair.first_ended = index;
      if (failed && pair.first_failed < 0) pair.first_failed = index;
      ++pair.ended;
      pair.list.wake_all(lock);
    }
  } report{*pair, index};
  try {
    co_return co_await std::move(task);
  } catch (...) {
    report.failed = true;
    throw;
  }
}

// Both sides as children of the running task: they inherit its context, and its cancellation
// reaches them.
template <class A, class B>
struct Children {
  std::shared_ptr<Pair> pair = std::make_shared<Pair>();
  CancelToken token;
  std::shared_ptr<TaskState<A>> left;
  std::shared_ptr<TaskState<B>> right;

  Children(Task<A> a, Task<B> b) {
    auto& self = require_task("running tasks side by side outside a task");
    token = self.cancel().token();
    left = launch(self.runtime(), side(std::move(a), pair, 0), token, false);
    right = launch(self.runtime(), side(std::move(b), pair, 1), token, false);
  }
};

// Cancels both sides and waits until both have ended. A running task cancelled meanwhile meets
// Cancelled through the sides it stopped, not here, so that a value a side had already completed
// with is still given.
template <class A, class B>
Task<void> end_both(const Children<A, B>& children) {
  children.left->cancel().cancel();
  children.right->cancel().cancel();
  co_await wait_finished(children.left);
  co_await wait_finished(children.right);
}

// Whether the side that ended first yields to the other, which has completed with a value too: it
// loses nothing by that when it was stopped, or when it gives nothing.
template <class First, class Other>
bool gives_way(const TaskState<First>& first) {
  if (first.ended_cancelled()) return true;
  return std::is_void_v<First> && !std::is_void_v<Other> && first.value.has_value();
}

}  // namespace detail

// Runs both tasks at once and gives the value of the first to end; the other is cancelled and has
// ended when this completes. An exception that ends the first one leaves here. Cancelling the
// running task cancels both; a side that had completed all the same is still given.
//
// A value the loser has taken is not lost. A receive from a channel whose task is cancelled takes
// nothing, even when a value had already woken it, so the value stays in the channel. A loser that
// had already taken its value when the cancellation came ends with it; then, when the first to end
// is a task of void (a sleep, a wait for a signal) or was itself stopped, the loser's value is
// given instead, since the first one loses nothing by that. Between two tasks that both give a
// value, only the first one's can be given: keep a channel receive from racing another one.
template <class A, class B>
Task<std::variant<detail::Stored<A>, detail::Stored<B>>> first_of(Task<A> a, Task<B> b) {
  detail::cancellation_point();
  detail::Children<A, B> children(std::move(a), std::move(b));
  auto& pair = *children.pair;
  co_await detail::until(pair.list, [&] { return pair.first_ended >= 0; }, Shield::yes);
  co_await detail::end_both(children);
  using Outcome = std::variant<detail::Stored<A>, detail::Stored<B>>;
  int given = pair.first_ended;
  if (given == 0 && children.right->value && detail::gives_way<A, B>(*children.left)) given = 1;
  if (given == 1 && children.left->value && detail::gives_way<B, A>(*children.right)) given = 0;
  if (given == 0) {
    if constexpr (std::is_void_v<A>) {
      detail::take_result(*children.left);
      co_return Outcome(std::in_place_index<0>);
    } else {
      co_return Outcome(std::in_place_index<0>, detail::take_result(*children.left));
    }
  }
  if constexpr (std::is_void_v<B>) {
    detail::take_result(*children.right);
    co_return Outcome(std::in_place_index<1>);
  } else {
    co_return Outcome(std::in_place_index<1>, detail::take_result(*children.right));
  }
}

// Runs both tasks at once and gives both values when both have ended. When one ends by an
// exception, the other is cancelled and waited for, and the exception leaves here. Cancelling
// the running task cancels both.
template <class A, class B>
Task<std::tuple<detail::Stored<A>, detail::Stored<B>>> join(Task<A> a, Task<B> b) {
  detail::cancellation_point();
  detail::Children<A, B> children(std::move(a), std::move(b));
  auto& pair = *children.pair;
  co_await detail::until(
      pair.list, [&] { return pair.ended == 2 || pair.first_failed >= 0; }, Shield::yes);
  co_await detail::end_both(children);
  // The exception that leaves is the first one, not that of a side cancelled because of it.
  auto value = [](auto& state) {
    if constexpr (std::is_void_v<decltype(detail::take_result(state))>) {
      detail::take_result(state);
      return std::monostate();
    } else {
      return detail::take_result(state);
    }
  };
  if (pair.first_failed == 1) {
    auto second = value(*children.right);
    co_return std::tuple(value(*children.left), std::move(second));
  }
  auto first = value(*children.left);
  co_return std::tuple(std::move(first), value(*children.right));
}

}  // namespace platform::async
