/*
 * Applies a workflow reading to the application's state, provided the session has not changed
 * since.
 */
#include "src/engine/app.hpp"

namespace zarno::app {

bool App::keep_workflow(std::uint64_t generation, std::optional<std::string> workspace,
                        std::optional<std::string> start, std::uint64_t since,
                        std::optional<model::WorkflowResponse> read) {
  std::lock_guard applying(applying_);
  // Checked under the lock and before any change, so a stale reading leaves everything as it was.
  if (session_generation() != generation) return false;
  if (start && workspace && workspace == selected_workspace_id() && copies_) {
    copies_->remember_start_space(*workspace, *start);
  }
  start_space.set(std::move(start));
  workflow.refresh(since, std::move(read));
  return true;
}

}  // namespace zarno::app
