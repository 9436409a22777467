#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/src/workflow_response.hpp"
#include "src/main_view/batch/verb.hpp"
#include "src/main_view/state.hpp"

// Which rows a verb takes out of the list shown, the moment it is applied. Pure; any thread.
namespace zarno::main_view {

// The list on screen, as far as the verbs care: the list query (empty for a view's own list),
// the current view's name, the workflow when one is loaded, and the rows shown in order.
struct ListShown {
  std::string_view query;
  std::string_view view;
  const std::optional<model::WorkflowResponse>& workflow;
  std::span<const Target> rows;
};

// The ids of the rows that leave the list: the shown targets, every shown row of the targets'
// senders, or none, by the list and the verb. Targets come in their order, senders' rows in the
// list's.
std::vector<std::string> takes(const ListShown& list, const Verb& verb,
                               std::span<const Target> targets);

}  // namespace zarno::main_view
