#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>

#include "platform/src/async/task.hpp"
#include "platform/src/async/task_core.hpp"
#include "platform/src/error.hpp"

namespace platform::async {

class Clock;

// A handle to a spawned task. Awaiting it gives the task's value; the value can be taken once.
// Dropping the handle cancels the task, as `abort` does; `detach` lets the task run on alone.
// A handle is used by one thread at a time; the task itself may run anywhere.
template <class T>
class [[nodiscard]] JoinHandle {
 public:
  explicit JoinHandle(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}
  JoinHandle(JoinHandle&&) noexcept = default;
  JoinHandle& operator=(JoinHandle&& other) noexcept {
    if (this != &other) {
      abort();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~JoinHandle() { abort(); }

  // Cancels the task and returns at once; its frames unwind on its own runtime.
  void abort() const noexcept {
    if (state_) state_->cancel().cancel();
  }

  // Cancels the task and completes once it has ended and every destructor of its frames has run.
  // This wait itself cannot be cut short. The handle must not be detached or moved from.
  Task<void> abort_and_wait() const {
    abort();
    return detail::wait_finished(held("abort_and_wait on a detached or moved-from handle"));
  }

  // Lets the task run to its end without this handle.
  void detach() noexcept { state_.reset(); }

  bool finished() const { return state_ && state_->finished(); }

  // The task's value once it ends. If the task was cancelled, the await throws Cancelled; if an
  // exception escaped it, the await rethrows that exception. Cancelling the awaiting task
  // cancels this one and waits for it to unwind; an awaiting task cancelled already meets
  // Cancelled even when this one has ended. The handle must not be detached or moved from.
  Task<T> join() { return detail::join(held("join on a detached or moved-from handle")); }
  auto operator co_await() { return join().operator co_await(); }

 private:
  const std::shared_ptr<detail::TaskState<T>>& held(const char* what) const noexcept {
    if (!state_) panic(what);
    return state_;
  }

  std::shared_ptr<detail::TaskState<T>> state_;
};

// A scheduler with its own worker threads, or one driven by the thread that calls `block_on`,
// together with a clock and a pool of threads for blocking work. Tasks on one runtime may await
// tasks and channels of another: a task always resumes on its own runtime. Destroying the
// runtime cancels its tasks, waits until they have ended, then stops its threads; it must not be
// destroyed from one of its own tasks.
class Runtime {
 public:
  struct Options {
    std::string name = "async";
    // Worker threads. With none, tasks run only while some thread is inside `block_on`.
    std::size_t threads = 1;
    // Where tasks on this runtime take time from; the system's clock when null.
    std::shared_ptr<Clock> clock;
    // The most threads that blocking work may occupy at once; more work waits its turn.
    std::size_t blocking_threads = 32;
  };

  explicit Runtime(Options options);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  ~Runtime();

  const std::string& name() const noexcept;
  Clock& clock() const noexcept;

  // The runtime of the task that runs on this thread, or null.
  static Runtime* current() noexcept;

  // Starts the task on this runtime. Any thread may call it; from a task, the new one inherits
  // its task-local values. An exception that escapes the task is a bug: it is reported through
  // the panic hook, and the awaiter of the handle sees it too.
  template <class T>
  JoinHandle<T> spawn(Task<T> task) {
    return JoinHandle<T>(
        detail::launch(*core_, std::move(task), detail::runtime_token(*core_), true));
  }

  // Runs the task on this runtime and blocks the calling thread until it ends, giving its value
  // or rethrowing its exception (Cancelled if it was cancelled). On a runtime without worker
  // threads the calling thread runs the tasks meanwhile. Never call it from a task.
  template <class T>
  T block_on(Task<T> task) {
    auto state = detail::launch(*core_, std::move(task), detail::runtime_token(*core_), false);
    drive_until_finished(*state);
    return detail::take_result(*state);
  }

  detail::RuntimeCore& core() const noexcept { return *core_; }

 private:
  void drive_until_finished(detail::TaskCore& task);

  std::unique_ptr<detail::RuntimeCore> core_;
};

// Starts the task on the runtime of the running task, inheriting its task-local values. Only a
// task may call it; other threads use Runtime::spawn.
template <class T>
JoinHandle<T> spawn(Task<T> task) {
  auto& runtime = detail::require_task("spawn outside a task").runtime();
  return JoinHandle<T>(
      detail::launch(runtime, std::move(task), detail::runtime_token(runtime), true));
}

// Suspends the running task and puts it at the back of its runtime's queue. A task cancelled
// before or meanwhile meets Cancelled as it comes back.
Task<void> yield_now();

// The cancellation token of the running task. Only a task may call it.
CancelToken current_token();

// The function that learns of an exception that escaped a spawned task: it gets the runtime's
// name and the exception. It may be called from any thread, at any time, so it must be safe for
// that. The default writes "panic: " and the exception's text to standard error. Gives the hook
// it replaces, so that a new hook can pass the exception on.
using PanicHook = void (*)(std::string_view runtime, std::exception_ptr error);
PanicHook set_panic_hook(PanicHook hook) noexcept;

}  // namespace platform::async
