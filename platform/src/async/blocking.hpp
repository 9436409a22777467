#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/src/async/task.hpp"
#include "platform/src/async/task_core.hpp"
#include "platform/src/async/waiter.hpp"

namespace platform::async {

namespace detail {

template <class T>
struct BlockingJob {
  WaitList list;
  bool done = false;  // Guarded by the list's mutex.
  std::optional<Stored<T>> value;
  std::exception_ptr error;
};

// Hands the work to the blocking pool of the running task's runtime.
void submit_blocking(std::move_only_function<void()> work);

}  // namespace detail

// Runs `work` on a thread of the runtime's blocking pool and completes with its value, or
// rethrows its exception. A task cancelled before it gets here meets Cancelled and hands nothing
// over. Work once handed over runs to its end: a cancelled task still waits for it (its frames
// may be what the work uses), and sees the cancellation at its next wait.
// The callable is destroyed on the pool's thread before the task resumes.
template <class F>
Task<std::invoke_result_t<F&>> blocking(F work) {
  using T = std::invoke_result_t<F&>;
  detail::cancellation_point();
  auto job = std::make_shared<detail::BlockingJob<T>>();
  detail::submit_blocking([job, work = std::optional<F>(std::move(work))]() mutable {
    try {
      if constexpr (std::is_void_v<T>) {
        (*work)();
        job->value.emplace();
      } else {
        job->value.emplace((*work)());
      }
    } catch (...) {
      job->error = std::current_exception();
    }
    work.reset();
    std::unique_lock lock(job->list.mutex());
    job->done = true;
    job->list.wake_all(lock);
  });
  co_await detail::until(job->list, [&] { return job->done; }, Shield::yes);
  if (job->error) std::rethrow_exception(job->error);
  if constexpr (!std::is_void_v<T>) co_return std::move(*job->value);
}

}  // namespace platform::async
