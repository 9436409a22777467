#pragma once

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace platform::async {

// Thrown at a wait of a task that was cancelled, also at one that could complete at once (a ready
// channel, a sleep whose deadline has passed, a free lock). It unwinds the task's frames, running
// their destructors, and is swallowed at the edge of the task. Code may catch it to clean up but
// should rethrow it: every later wait of a cancelled task throws it again, except the shielded
// ones that wait out a child or work already handed over.
struct Cancelled : std::exception {
  const char* what() const noexcept override;
};

template <class T>
class Task;

namespace detail {

template <class T>
class TaskPromise;

// Where a finished coroutine goes: to the coroutine that awaited it, if any.
struct FinalAwaiter {
  bool await_ready() const noexcept { return false; }
  template <class Promise>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept {
    auto next = done.promise().continuation_;
    return next ? next : std::noop_coroutine();
  }
  void await_resume() const noexcept {}
};

class PromiseBase {
 public:
  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  void unhandled_exception() noexcept { error_ = std::current_exception(); }

 protected:
  void rethrow_if_failed() const {
    if (error_) std::rethrow_exception(error_);
  }

 private:
  friend struct FinalAwaiter;
  template <class U>
  friend class platform::async::Task;

  std::coroutine_handle<> continuation_;
  std::exception_ptr error_;
};

template <class T>
class TaskPromise : public PromiseBase {
 public:
  Task<T> get_return_object() noexcept;

  template <class U = T>
    requires std::is_constructible_v<T, U&&>
  void return_value(U&& value) {
    value_.emplace(std::forward<U>(value));
  }

  T take() {
    rethrow_if_failed();
    return std::move(*value_);
  }

 private:
  std::optional<T> value_;
};

template <>
class TaskPromise<void> : public PromiseBase {
 public:
  Task<void> get_return_object() noexcept;
  void return_void() const noexcept {}
  void take() const { rethrow_if_failed(); }
};

}  // namespace detail

// The one coroutine type. A task is lazy: it starts when it is awaited, or when it is spawned on a
// runtime (see runtime.hpp), and it runs on the threads of that runtime. It is move-only and owns
// its frame; dropping a task that never ran destroys it unrun. Its value, or the exception that
// left it, goes to the awaiter. A coroutine takes its parameters by value.
template <class T = void>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using value_type = T;

  Task(Task&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (frame_) frame_.destroy();
      frame_ = std::exchange(other.frame_, {});
    }
    return *this;
  }
  ~Task() {
    if (frame_) frame_.destroy();
  }

  // Runs the task inside the awaiting one: the same runtime, cancellation and context.
  class Awaiter {
   public:
    explicit Awaiter(Task task) noexcept : task_(std::move(task)) {}
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept {
      task_.frame_.promise().continuation_ = awaiting;
      return task_.frame_;
    }
    T await_resume() { return task_.frame_.promise().take(); }

   private:
    Task task_;
  };

  Awaiter operator co_await() && noexcept { return Awaiter(std::move(*this)); }

 private:
  friend class detail::TaskPromise<T>;
  explicit Task(std::coroutine_handle<promise_type> frame) noexcept : frame_(frame) {}

  std::coroutine_handle<promise_type> frame_;
};

template <class T>
Task<T> detail::TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

inline Task<void> detail::TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise>::from_promise(*this));
}

}  // namespace platform::async
