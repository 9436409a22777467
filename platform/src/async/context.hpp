#pragma once

#include <memory>
#include <utility>

#include "platform/src/async/task.hpp"
#include "platform/src/async/task_core.hpp"

namespace platform::async {

// A slot for a value that belongs to the running task rather than to a thread: it follows the
// task from thread to thread, and a task spawned from it starts with a copy of its values. A slot
// is usually a constant at namespace scope, and must outlive the tasks that use it. Only a task
// may use it, and each task sees its own values.
template <class T>
class TaskLocal {
 public:
  TaskLocal() = default;
  TaskLocal(const TaskLocal&) = delete;
  TaskLocal& operator=(const TaskLocal&) = delete;

  // The running task's value, or null when it has none.
  std::shared_ptr<const T> get() const {
    auto* task = detail::current_task();
    if (task == nullptr) return nullptr;
    return std::static_pointer_cast<const T>(task->locals().find(this));
  }

  // Gives the running task this value from now on.
  void set(T value) const {
    detail::require_task("TaskLocal::set outside a task")
        .locals()
        .put(this, std::make_shared<const T>(std::move(value)));
  }

  // A task that runs `task` with this slot holding `value`, and then puts back what it held.
  // It is how a thread outside the runtime starts a task with a value in place.
  template <class U>
  Task<U> with(T value, Task<U> task) const {
    return scoped(this, std::make_shared<const T>(std::move(value)), std::move(task));
  }

 private:
  template <class U>
  static Task<U> scoped(const void* key, std::shared_ptr<const void> value, Task<U> task) {
    auto& locals = detail::require_task("TaskLocal::with outside a task").locals();
    struct Restore {
      detail::Locals& locals;
      const void* key;
      std::shared_ptr<const void> previous;
      ~Restore() { locals.put(key, std::move(previous)); }
    } restore{locals, key, locals.find(key)};
    locals.put(key, std::move(value));
    co_return co_await std::move(task);
  }
};

}  // namespace platform::async
