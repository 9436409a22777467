/*
 * Settles the window's view and space against a freshly read workflow, in a fixed order: the start
 * view once, then the space, then the view. The view comes last because a view that belongs to a
 * space decides the space too, over whatever the space steps chose.
 */
#include "src/main_view/shell/view_choice.hpp"

#include <algorithm>

namespace zarno::main_view {

namespace {

using Rename = std::optional<std::pair<std::string, std::optional<std::string>>>;

// Follows a pending rename of `current` once the workflow knows the new name; gives whether the
// rename still waits.
template <class Known>
bool follow_rename(std::string& current, Rename& rename, Known known) {
  if (!rename) return false;
  // The window has moved off the renamed item, so the rename no longer concerns it and must not
  // pull it back.
  if (current != rename->first) {
    rename.reset();
    return false;
  }
  if (rename->second && known(*rename->second)) {
    current = *rename->second;
    rename.reset();
    return false;
  }
  return true;
}

}  // namespace

void settle_view(ViewChoice& choice, const model::WorkflowResponse& workflow,
                 std::optional<std::string> start_space) {
  const auto& views = workflow.views;
  auto view_named = [&](std::string_view name) {
    return std::ranges::find(views, name, &model::WorkflowViewResponse::name);
  };
  auto space_known = [&](std::string_view name) {
    return std::ranges::contains(workflow.spaces, name, &model::WorkflowSpaceResponse::name);
  };

  if (!choice.navigated) {
    const auto start = start_space.value_or("main");
    auto first =
        std::ranges::find(views, std::optional(start), &model::WorkflowViewResponse::space);
    if (first != views.end()) choice.view = first->name;
    choice.navigated = true;
  }

  const bool space_waits = follow_rename(choice.space, choice.space_rename, space_known);
  if (!space_waits && !choice.space_rename && !space_known(choice.space)) choice.space = "main";

  const bool view_waits =
      follow_rename(choice.view, choice.view_rename,
                    [&](std::string_view name) { return view_named(name) != views.end(); });
  // The old name may already be gone from the workflow; going on would swap the view for the first
  // one before the new name arrives.
  if (view_waits) return;

  if (auto shown = view_named(choice.view); shown != views.end()) {
    if (shown->space) choice.space = *shown->space;
  } else if (!views.empty()) {
    choice.view = views.front().name;
  }
}

}  // namespace zarno::main_view
