#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "model/src/workflow.hpp"
#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server {
class Bucket;
}

// The workflow read route, and the helpers through which every endpoint that touches views or
// spaces loads the workflow, finds a view or space, checks a label and stores its edit. The
// helpers are pure over the caller's workflow, or use the caller's open bucket; none keeps state.
namespace zarno::server::api {

// GET /workflow: the active workflow in its client shape.
http::Task<http::Response> get_workflow(ApiState state, http::Request request);

// The workspace's active workflow: the stored "focused" document, else the built-in one. 500 on a
// store failure.
ApiResult<model::Workflow> active_workflow(Bucket& bucket);

// Passes a materialised view of conversations; 404 with the list of those views otherwise (the
// model's own check, answered as the API's error).
ApiResult<void> require_view(const model::Workflow& workflow, std::string_view name);

// The workflow's own view of that exact name; 400 listing every view name otherwise.
ApiResult<model::View> find_view(const model::Workflow& workflow, std::string_view name);

// Where the view stands in the workflow's views; 404 when it has none of that name.
ApiResult<std::size_t> view_position(const model::Workflow& workflow, std::string_view name);

// Where the added space stands among the added spaces ("main" is never one); 404 otherwise.
ApiResult<std::size_t> space_position(const model::Workflow& workflow, std::string_view name);

// Refuses, with 400, to rename or remove "inbox", "requests" or the first view of an added space.
ApiResult<void> editable_view(const model::Workflow& workflow, std::string_view name);

// The label trimmed, when no other view of the space (or "requests") carries it in any case and
// it is no reserved label; 400 when empty, 409 "view_exists" otherwise. `renamed` names the view
// whose label changes, which is passed over.
ApiResult<std::string> view_label(const model::Workflow& workflow, std::string_view label,
                                  std::string_view space,
                                  std::optional<std::string_view> renamed = std::nullopt);

// The label trimmed, when it is not "main" and no other added space carries it in any case; 400
// when empty, 409 "space_exists" otherwise.
ApiResult<std::string> space_label(const model::Workflow& workflow, std::string_view label,
                                   std::optional<std::string_view> renamed = std::nullopt);

// Stores the workflow as its document under its name, inside the caller's write (see
// locked_edit), which commits it with the edit that produced it. 500 on a failure.
ApiResult<void> store_views(Bucket& bucket, const model::Workflow& workflow);

}  // namespace zarno::server::api
