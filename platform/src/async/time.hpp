#pragma once

#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/async/task_core.hpp"
#include "platform/src/error.hpp"

namespace platform::async {

// The kinds of error that the async layer gives.
enum class AsyncError { timed_out };

// Completes once `duration` has passed on the running task's clock. Cancellable.
Task<void> sleep(Clock::Duration duration);
Task<void> sleep_until(Clock::Instant deadline);

namespace detail {

struct Race {
  WaitList list;
  int winner = -1;  // Guarded by the list's mutex.
};

// Runs one side of a race and claims the win as it ends, whichever way it ends.
template <class T>
Task<T> entrant(Task<T> task, std::shared_ptr<Race> race, int side) {
  struct Claim {
    Race& race;
    int side;
    ~Claim() {
      std::unique_lock lock(race.list.mutex());
      if (race.winner < 0) race.winner = side;
      race.list.wake_all(lock);
    }
  } claim{*race, side};
  co_return co_await std::move(task);
}

template <class T>
struct TimeoutResult {
  using type = Result<T>;
};
template <class T>
struct TimeoutResult<Result<T>> {
  using type = Result<T>;
};

}  // namespace detail

// Runs both tasks at once, as children of the running task that inherit its context, and gives
// the value of the first to end; the other is cancelled and has ended when this completes. An
// exception that ends the first one leaves here. Cancelling the running task cancels both.
template <class A, class B>
Task<std::variant<detail::Stored<A>, detail::Stored<B>>> first_of(Task<A> a, Task<B> b) {
  auto& self = detail::require_task("first_of outside a task");
  const auto token = self.cancel().token();
  auto race = std::make_shared<detail::Race>();
  auto left = detail::launch(self.runtime(), detail::entrant(std::move(a), race, 0), token, false);
  auto right = detail::launch(self.runtime(), detail::entrant(std::move(b), race, 1), token, false);
  co_await detail::until(race->list, [&] { return race->winner >= 0; }, Shield::yes);
  left->cancel().cancel();
  right->cancel().cancel();
  co_await detail::wait_finished(left);
  co_await detail::wait_finished(right);
  if (token.cancelled()) throw Cancelled();
  using Outcome = std::variant<detail::Stored<A>, detail::Stored<B>>;
  if (race->winner == 0) {
    if constexpr (std::is_void_v<A>) {
      detail::take_result(*left);
      co_return Outcome(std::in_place_index<0>);
    } else {
      co_return Outcome(std::in_place_index<0>, detail::take_result(*left));
    }
  }
  if constexpr (std::is_void_v<B>) {
    detail::take_result(*right);
    co_return Outcome(std::in_place_index<1>);
  } else {
    co_return Outcome(std::in_place_index<1>, detail::take_result(*right));
  }
}

// What `timeout` gives for a task of T: a Result of T; a task that gives a Result already keeps
// its own type, so that one CO_TRY handles both failures.
template <class T>
using TimeoutResult = typename detail::TimeoutResult<T>::type;

// The task's value, or the error "timed out" (kind AsyncError::timed_out) once `limit` has passed
// on the running task's clock, in which case the task has been cancelled and has ended.
template <class T>
Task<TimeoutResult<T>> timeout(Clock::Duration limit, Task<T> task) {
  auto outcome = co_await first_of(std::move(task), sleep(limit));
  if (outcome.index() == 1) co_return fail(AsyncError::timed_out, "timed out");
  if constexpr (std::is_void_v<T>) {
    co_return TimeoutResult<T>();
  } else {
    co_return std::move(std::get<0>(outcome));
  }
}

}  // namespace platform::async
