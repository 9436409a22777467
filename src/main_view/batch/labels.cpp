#include "src/main_view/batch/labels.hpp"

#include <algorithm>

namespace zarno::main_view {

std::string view_label(const std::optional<model::WorkflowResponse>& workflow,
                       std::string_view view) {
  if (!workflow) return std::string(view);
  const auto found = std::ranges::find(workflow->views, view, &model::WorkflowViewResponse::name);
  if (found == workflow->views.end()) return std::string(view);
  std::optional<std::string_view> space;
  if (found->space && *found->space != "main") {
    const auto named =
        std::ranges::find(workflow->spaces, *found->space, &model::WorkflowSpaceResponse::name);
    if (named != workflow->spaces.end()) space = named->label;
  }
  return model::view_label(space, found->label);
}

std::pair<std::string, Verb> sender_approval(
    const std::optional<model::WorkflowResponse>& workflow) {
  if (workflow) {
    const auto routable = std::ranges::find_if(
        workflow->views, [](const model::WorkflowViewResponse& view) { return view.routable; });
    if (routable != workflow->views.end()) {
      return {"Approved to " + routable->label + ":", Verb{verbs::Route{routable->name}}};
    }
  }
  return {"Approved", Verb{verbs::Screen{"in"}}};
}

}  // namespace zarno::main_view
