#pragma once

#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/concurrently.hpp"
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

template <class T>
struct TimeoutResult {
  using type = Result<T>;
};
template <class T>
struct TimeoutResult<Result<T>> {
  using type = Result<T>;
};

}  // namespace detail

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
