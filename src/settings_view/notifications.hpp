#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/workflow_response.hpp"
#include "platform/src/json/value.hpp"
#include "server/src/bucket/settings.hpp"
#include "src/settings_view/records.hpp"

// The notifications page's switches as pure functions of the workspace settings and the
// workflow. Any thread may call them.
namespace zarno::settings_view {

// One switch per view of the workflow, in workflow order, for the preference key
// ("notify_views" or "badge_views"): the view's label (with its space's label when the space is
// not "main"), whether the key chooses it, its colour dot, and "top" as the edge of every row but
// the first. Empty without settings or without a workflow.
std::vector<ViewSwitch> view_switches(const std::optional<server::bucket::Settings>& settings,
                                      const std::optional<model::WorkflowResponse>& workflow,
                                      std::string_view key);

// The prefs with the view switched on or off under the key: the chosen views (the default when
// the key is unset) without the view, then the view at the end when `on`. Other keys are kept.
json::Value with_view_chosen(json::Value prefs, std::string_view key,
                             const std::vector<std::string>& view_names, std::string_view view,
                             bool on);

}  // namespace zarno::settings_view
