#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/src/workflow.hpp"
#include "model/src/workflow_enums.hpp"
#include "platform/src/json/record.hpp"

namespace zarno::model {

// A view as the API and the desktop see it: the stored view without its query, with the space
// that shows it.
struct WorkflowViewResponse {
  std::string name;
  std::string label;
  std::string icon;
  bool routable = false;
  Backing backing = Backing::layer;
  Sort sort = Sort::newest;
  ViewPalette palette = ViewPalette::tile;
  // None for the view "requests", which no space shows.
  std::optional<std::string> space;

  bool operator==(const WorkflowViewResponse&) const = default;

  static constexpr auto fields =
      json::fields(json::field("name", &WorkflowViewResponse::name),
                   json::field("label", &WorkflowViewResponse::label),
                   json::field("icon", &WorkflowViewResponse::icon),
                   json::field("routable", &WorkflowViewResponse::routable),
                   json::field("backing", &WorkflowViewResponse::backing),
                   json::field("sort", &WorkflowViewResponse::sort),
                   json::field("palette", &WorkflowViewResponse::palette),
                   json::field("space", &WorkflowViewResponse::space));
};

// A space as the API and the desktop see it; its views name it through their `space`.
struct WorkflowSpaceResponse {
  std::string name;
  std::string label;

  bool operator==(const WorkflowSpaceResponse&) const = default;

  static constexpr auto fields = json::fields(json::field("name", &WorkflowSpaceResponse::name),
                                              json::field("label", &WorkflowSpaceResponse::label));
};

// The active workflow as the API answers it and the desktop keeps it.
struct WorkflowResponse {
  std::string name;
  std::string label;
  std::vector<WorkflowViewResponse> views;
  std::vector<Operation> operations;
  // The built-in space "main" first, then the workflow's own spaces.
  std::vector<WorkflowSpaceResponse> spaces;

  bool operator==(const WorkflowResponse&) const = default;

  static constexpr auto fields = json::fields(
      json::field("name", &WorkflowResponse::name), json::field("label", &WorkflowResponse::label),
      json::field("views", &WorkflowResponse::views),
      json::field("operations", &WorkflowResponse::operations),
      json::field("spaces", &WorkflowResponse::spaces));
};

// The workflow in its API shape, with the space of every view and the built-in space "main"
// made explicit. Never fails.
WorkflowResponse workflow_response(Workflow workflow);

}  // namespace zarno::model
