#pragma once

#include <condition_variable>
#include <coroutine>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/src/async/cancel.hpp"
#include "platform/src/async/task.hpp"
#include "platform/src/async/waiter.hpp"

// The machinery under spawned tasks, shared by the templates of the async headers. Nothing here
// is for use outside platform::async.
namespace platform::async::detail {

class RuntimeCore;

// The values of task-local slots that a task carries: set by the task, copied into the tasks it
// spawns. Only the task itself touches them, so they need no lock.
struct Locals {
  std::vector<std::pair<const void*, std::shared_ptr<const void>>> slots;

  std::shared_ptr<const void> find(const void* key) const;
  void put(const void* key, std::shared_ptr<const void> value);
};

// What a value of type T is stored as; a task of void stores an empty value.
template <class T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// The state of one spawned task: its runtime, cancellation, locals and how it ended. It lives as
// long as the task's root frame or a handle to it.
class TaskCore : public std::enable_shared_from_this<TaskCore> {
 public:
  enum class Outcome { running, value, cancelled, failed };

  // `report_failure`: an exception that escapes is a bug, reported through the panic hook, rather
  // than a result for the awaiter.
  TaskCore(RuntimeCore& runtime, const CancelToken& parent, Locals locals, bool report_failure);
  TaskCore(const TaskCore&) = delete;
  TaskCore& operator=(const TaskCore&) = delete;
  virtual ~TaskCore();

  RuntimeCore& runtime() const noexcept { return runtime_; }
  const CancelSource& cancel() const noexcept { return cancel_; }
  Locals& locals() noexcept { return locals_; }

  // Resumes a coroutine of this task on its runtime. Any thread may call it.
  void resume(std::coroutine_handle<> frame);

  // Called by the root frame as the task's body ends, then after the frame is gone.
  void ended(Outcome outcome, std::exception_ptr error) noexcept;
  void finish() noexcept;

  // Waits on the end of the task: a task awaits `finish_list()`, a thread blocks.
  WaitList& finish_list() noexcept { return finished_list_; }
  bool finished(const std::unique_lock<std::mutex>& held) const noexcept;
  bool finished() noexcept;
  void block_until_finished();

  // After the task has finished: whether it ended by its cancellation.
  bool ended_cancelled() const noexcept { return outcome_ == Outcome::cancelled; }

  // After the task has finished: how it ended. Throws Cancelled for a cancelled task and
  // rethrows the escaped exception of a failed one.
  void rethrow() const;

 private:
  RuntimeCore& runtime_;
  CancelSource cancel_;
  Locals locals_;
  bool report_failure_;
  Outcome outcome_ = Outcome::running;
  std::exception_ptr error_;
  WaitList finished_list_;
  bool finished_ = false;  // Guarded by the finish list's mutex.
  std::condition_variable finished_cv_;
};

template <class T>
class TaskState : public TaskCore {
 public:
  using TaskCore::TaskCore;
  std::optional<Stored<T>> value;
};

// The task whose coroutine runs on this thread now, or null.
TaskCore* current_task() noexcept;
// The same, but a call outside a task is a bug that ends the process with `what` on stderr.
TaskCore& require_task(const char* what) noexcept;

// The outermost frame of a spawned task. It destroys itself as it ends and only then tells the
// task's state, so that every destructor of the task has run when a waiter learns of its end.
class Root {
 public:
  struct promise_type {
    TaskCore* core = nullptr;

    Root get_return_object() noexcept {
      return Root(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    auto final_suspend() const noexcept {
      struct Finish {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<promise_type> frame) const noexcept {
          auto core = frame.promise().core->shared_from_this();
          frame.destroy();
          core->finish();
        }
        void await_resume() const noexcept {}
      };
      return Finish{};
    }
    void return_void() const noexcept {}
    void unhandled_exception() const noexcept { std::terminate(); }
  };

  Root(Root&& other) noexcept : frame_(std::exchange(other.frame_, {})) {}
  ~Root() {
    if (frame_) frame_.destroy();
  }

  std::coroutine_handle<promise_type> release() noexcept { return std::exchange(frame_, {}); }

 private:
  explicit Root(std::coroutine_handle<promise_type> frame) noexcept : frame_(frame) {}
  std::coroutine_handle<promise_type> frame_;
};

template <class T>
Root run_root(std::shared_ptr<TaskState<T>> state, Task<T> task) {
  TaskCore::Outcome outcome = TaskCore::Outcome::value;
  std::exception_ptr error;
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      state->value.emplace();
    } else {
      state->value.emplace(co_await std::move(task));
    }
  } catch (const Cancelled&) {
    outcome = TaskCore::Outcome::cancelled;
  } catch (...) {
    outcome = TaskCore::Outcome::failed;
    error = std::current_exception();
  }
  state->ended(outcome, std::move(error));
}

// The locals that a task spawned now inherits: those of the running task, if any.
Locals inherited_locals();

// The runtime's part of starting a task: counts it and schedules its root frame.
void start(RuntimeCore& runtime, std::shared_ptr<TaskCore> core,
           std::coroutine_handle<> root) noexcept;
// The token under which the runtime's tasks are cancelled at its shut-down.
CancelToken runtime_token(RuntimeCore& runtime) noexcept;

template <class T>
std::shared_ptr<TaskState<T>> launch(RuntimeCore& runtime, Task<T> task, const CancelToken& parent,
                                     bool report_failure) {
  auto state = std::make_shared<TaskState<T>>(runtime, parent, inherited_locals(), report_failure);
  auto root = run_root<T>(state, std::move(task));
  auto frame = root.release();
  frame.promise().core = state.get();
  start(runtime, state, frame);
  return state;
}

// Waits for the task to end, whatever happens to the awaiting task.
Task<void> wait_finished(std::shared_ptr<TaskCore> core);

// The value of a finished task, or its way of ending rethrown.
template <class T>
T take_result(TaskState<T>& state) {
  state.rethrow();
  if constexpr (!std::is_void_v<T>) return std::move(*state.value);
}

// Awaits the end of a task and gives its value. If the awaiting task is cancelled meanwhile, the
// awaited one is cancelled too and waited out before Cancelled leaves.
template <class T>
Task<T> join(std::shared_ptr<TaskState<T>> state) {
  bool cancelled = current_task() != nullptr && current_task()->cancel().cancelled();
  while (!cancelled) {
    std::unique_lock lock(state->finish_list().mutex());
    if (state->finished(lock)) break;
    Waiter waiter(state->finish_list(), lock);
    lock.unlock();
    try {
      co_await waiter;
    } catch (const Cancelled&) {
      cancelled = true;
      break;
    }
  }
  if (cancelled) {
    state->cancel().cancel();
    co_await wait_finished(state);
    throw Cancelled();
  }
  co_return take_result(*state);
}

}  // namespace platform::async::detail
