#pragma once

#include <optional>
#include <string>
#include <utility>

#include "model/src/workflow_response.hpp"

// Which view and space the main window shows once a workflow is read: the start view once per
// window, renames that the workflow has caught up with, and a view or space that is gone. Pure.
namespace zarno::main_view {

// The part of the window state that the choice reads and writes.
struct ViewChoice {
  std::string view;
  std::string space;
  // Pending renames of the current space and view: (old name, new name once known).
  std::optional<std::pair<std::string, std::optional<std::string>>> space_rename;
  std::optional<std::pair<std::string, std::optional<std::string>>> view_rename;
  // The start view has been applied (or the user picked a view) since the window opened.
  bool navigated = false;
};

// Brings the choice in line with the workflow; `start_space` is where the window starts.
void settle_view(ViewChoice& choice, const model::WorkflowResponse& workflow,
                 std::optional<std::string> start_space);

}  // namespace zarno::main_view
