#pragma once

#include <optional>
#include <string>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/state.hpp"

// The endpoints that add, rename and remove the workflow's spaces and views. A name is derived
// from its label and is the key everything else uses, so a rename carries the new name into
// every rule, route, landing, queued action and preference that names the old one. Each change
// reads, edits and stores the workflow in one write that holds the store's write lock
// throughout, so two overlapping changes never lose one another. Every success answers the
// whole updated workflow. On a mirroring device all of them are refused.
namespace zarno::server::api {

// The label a space is given or renamed to.
struct SpaceRequest {
  std::string label;

  static constexpr auto fields = json::fields(json::field("label", &SpaceRequest::label));
};

// The label a view is given or renamed to, and on creation the name of the space that receives
// it (none: "main"). A rename never moves a view to another space.
struct ViewRequest {
  std::string label;
  std::optional<std::string> space;

  static constexpr auto fields = json::fields(json::field("label", &ViewRequest::label),
                                              json::field("space", &ViewRequest::space))
                                     .described("`POST /views` and `PATCH /views/{name}`.");
};

// POST /spaces: a new space with its own inbox view.
http::Task<http::Response> add_space(ApiState state, http::Request request);
// PATCH /spaces/{name}: relabels the space and renames it and its views to match.
http::Task<http::Response> rename_space(ApiState state, http::Request request);
// DELETE /spaces/{name}: removes an empty space that no rule puts mail into, with its views.
http::Task<http::Response> delete_space(ApiState state, http::Request request);

// POST /views: a new view at the end of a space.
http::Task<http::Response> add_view(ApiState state, http::Request request);
// PATCH /views/{name}: relabels the view and renames it to match.
http::Task<http::Response> rename_view(ApiState state, http::Request request);
// DELETE /views/{name}: removes an empty view that no rule puts mail into.
http::Task<http::Response> delete_view(ApiState state, http::Request request);

}  // namespace zarno::server::api
