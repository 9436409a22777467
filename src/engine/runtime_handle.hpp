#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/src/async/runtime.hpp"

namespace zarno::engine {

// A handle on the engine's runtime that outlives it: work can be started through it only while
// the runtime runs, and once the engine thread has shut the runtime down every later start is
// refused. Copies share one state; any thread may use them.
class RuntimeHandle {
 public:
  explicit RuntimeHandle(async::Runtime& runtime) : state_(std::make_shared<State>(&runtime)) {}

  // Starts the task on the runtime, or gives nothing once the runtime is gone.
  template <class T>
  std::optional<async::JoinHandle<T>> spawn(async::Task<T> task) const {
    std::lock_guard hold(state_->mutex);
    if (state_->runtime == nullptr) return std::nullopt;
    return state_->runtime->spawn(std::move(task));
  }

  // Runs `use` with the runtime while it runs, which cannot end meanwhile; nothing once it is
  // gone. `use` must not wait for the runtime's tasks.
  template <class Use>
  auto with(Use use) const -> std::optional<std::invoke_result_t<Use&, async::Runtime&>> {
    std::lock_guard hold(state_->mutex);
    if (state_->runtime == nullptr) return std::nullopt;
    return use(*state_->runtime);
  }

  // Refuses every later start; called by the owner right before it destroys the runtime.
  void close() const {
    std::lock_guard hold(state_->mutex);
    state_->runtime = nullptr;
  }

 private:
  struct State {
    explicit State(async::Runtime* runtime) : runtime(runtime) {}
    std::mutex mutex;
    async::Runtime* runtime;
  };
  std::shared_ptr<State> state_;
};

}  // namespace zarno::engine
