/*
 * Reshapes a workflow for the API, consuming its argument: strings are moved out while each view's
 * space is looked up.
 */
#include "model/src/workflow_response.hpp"

#include <utility>

namespace zarno::model {

WorkflowResponse workflow_response(Workflow workflow) {
  WorkflowResponse out{std::move(workflow.name),
                       std::move(workflow.label),
                       {},
                       std::move(workflow.operations),
                       {{"main", "Main"}}};
  // Copied, not moved, because `view_space` still reads these names in the loop below.
  for (const Space& space : workflow.added_spaces) out.spaces.push_back({space.name, space.label});
  for (View& view : workflow.views) {
    // Must come before `view.name` is moved from, since the lookup goes by that name.
    std::optional<std::string> space = view_space(workflow, view.name);
    out.views.push_back({std::move(view.name), std::move(view.label), std::move(view.icon),
                         view.routable, Backing::layer, Sort::newest, view.palette,
                         std::move(space)});
  }
  return out;
}

}  // namespace zarno::model
