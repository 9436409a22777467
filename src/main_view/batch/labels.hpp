#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/src/workflow_response.hpp"
#include "src/main_view/batch/verb.hpp"

// The words of the verbs that depend on the workspace's workflow. Pure; any thread.
namespace zarno::main_view {

// The label of the view of this name in notices, by `view_title`; the name itself when the
// workflow does not have the view.
std::string view_label(const std::optional<model::WorkflowResponse>& workflow,
                       std::string_view view);

// How approving a sender in Requests is carried out when no view is chosen: routed into the
// first routable view ("Approved to {label}:"), or, without one, screened in ("Approved").
std::pair<std::string, Verb> sender_approval(
    const std::optional<model::WorkflowResponse>& workflow);

// What a verb that finds nothing to do says instead of claiming it acted.
inline constexpr std::string_view kAlreadyLater = "Already in Later";
inline constexpr std::string_view kOnlyDeclinedGoBack =
    "Only a declined sender goes back to Requests";

}  // namespace zarno::main_view
