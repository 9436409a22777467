/*
 * Finds the words, and for an approval also the verb, that suit the workspace's workflow, with a
 * fallback for when there is none or it lacks the view.
 */
#include "src/main_view/batch/labels.hpp"

#include <algorithm>

#include "src/main_view/list/list_names.hpp"

namespace zarno::main_view {

std::string view_label(const std::optional<model::WorkflowResponse>& workflow,
                       std::string_view view) {
  if (!workflow) return std::string(view);
  const auto found = std::ranges::find(workflow->views, view, &model::WorkflowViewResponse::name);
  if (found == workflow->views.end()) return std::string(view);
  return view_title(*workflow, *found);
}

std::pair<std::string, Verb> sender_approval(
    const std::optional<model::WorkflowResponse>& workflow) {
  if (workflow) {
    // The order of the views decides: with two routable ones, the earlier receives the sender.
    const auto routable = std::ranges::find_if(
        workflow->views, [](const model::WorkflowViewResponse& view) { return view.routable; });
    if (routable != workflow->views.end()) {
      return {"Approved to " + routable->label + ":", Verb{verbs::Route{routable->name}}};
    }
  }
  // Reached without a workflow as well as without a routable view.
  return {"Approved", Verb{verbs::Screen{"in"}}};
}

}  // namespace zarno::main_view
