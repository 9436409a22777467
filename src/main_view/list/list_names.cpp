/*
 * Names lists by matching the query's exact text against the built-in table; a non-empty query
 * without a match is titled as a search, and an empty one takes its view's label.
 */
#include "src/main_view/list/list_names.hpp"

#include <algorithm>

#include "model/src/workflow.hpp"

namespace zarno::main_view {

// The name points into the constant table, so it stays valid after the call.
std::optional<std::string_view> more_for(std::string_view query) {
  auto found = std::ranges::find(built_in_lists, query, &BuiltInList::query);
  if (found == built_in_lists.end()) return std::nullopt;
  return found->name;
}

bool is_search(std::string_view query) {
  return !query.empty() && query != files_query && query != drafts_query && !more_for(query);
}

std::string view_title(const model::WorkflowResponse& workflow,
                       const model::WorkflowViewResponse& view) {
  if (!view.space || *view.space == "main" || workflow.spaces.empty()) return view.label;
  auto space = std::ranges::find(workflow.spaces, *view.space, &model::WorkflowSpaceResponse::name);
  // A space the workflow does not list falls back to the plain label.
  if (space == workflow.spaces.end()) return view.label;
  return model::view_label(space->label, view.label);
}

std::string list_title(std::string_view view, std::string_view query,
                       const model::WorkflowResponse* workflow) {
  // The query outranks the view: "tag:dir:sent" over the inbox is titled "Sent".
  if (auto name = more_for(query)) return std::string(*name);
  if (!query.empty()) return "Search";
  if (!workflow) return {};
  auto found = std::ranges::find(workflow->views, view, &model::WorkflowViewResponse::name);
  if (found == workflow->views.end()) return {};
  return view_title(*workflow, *found);
}

}  // namespace zarno::main_view
