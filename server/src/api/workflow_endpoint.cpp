/*
 * Answers the read of the active workflow and holds the lookups and label checks that edits of its
 * views and spaces pass through. The read opens the bucket named by the request's workspace, loads
 * the workflow and turns it into its client shape. The checks take a workflow already loaded and
 * compare its views and added spaces with a name or label, so their answer holds only for that
 * value. An edit loads the workflow, checks, changes its own copy and hands the whole of it to
 * store_views, within one write of the caller.
 */
#include "server/src/api/workflow_endpoint.hpp"

#include <algorithm>
#include <array>
#include <format>

#include "model/src/workflow_response.hpp"
#include "platform/src/http/rejection.hpp"
#include "platform/src/text.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/view_changes.hpp"

namespace zarno::server::api {
namespace {

// Labels that no view may carry, whatever their case: the names of the built-in lists.
constexpr std::array<std::string_view, 8> kReservedLabels = {
    "Later", "Pinned", "All Files", "Sent", "Drafts", "Declined", "Everything", "Trash"};

// Also the answer for a reserved label, so a client sees one code whether a view or a built-in
// list holds the name.
ApiError view_exists() {
  return ApiError::coded(409, "view_exists", "There is already a view with this name.");
}

ApiError space_exists() {
  return ApiError::coded(409, "space_exists", "There is already a space with this name.");
}

// The label without its surrounding white space, refused when nothing is left.
ApiResult<std::string> trimmed_label(std::string_view label) {
  // Trimming comes before the test for emptiness, so a label of three spaces is refused just like
  // an empty one.
  auto trimmed = text::trim(label);
  if (trimmed.empty()) return std::unexpected(ApiError::bad_request("label must not be empty"));
  return std::string(trimmed);
}

}  // namespace

http::Task<http::Response> get_workflow(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  // The lambda is called on the spot so that TRY can return an ApiError from it, which
  // CO_TRY_ANSWER then turns into the coroutine's answer. The bucket is local to the lambda and is
  // gone before the JSON is written.
  auto response = CO_TRY_ANSWER([&]() -> ApiResult<model::WorkflowResponse> {
    auto bucket = TRY(open_bucket(workspace));
    auto workflow = TRY(active_workflow(bucket));
    return model::workflow_response(std::move(workflow));
  }());
  co_return http::Response::json(response);
}

ApiResult<model::Workflow> active_workflow(Bucket& bucket) {
  return store_result(bucket.active_workflow());
}

ApiResult<void> require_view(const model::Workflow& workflow, std::string_view name) {
  if (auto known = model::check_view(workflow, name); !known) {
    return std::unexpected(ApiError{404, known.error().text(), {}, {}});
  }
  return {};
}

// Returns a copy of the view, so changing the result leaves the workflow as it was. To edit in
// place, take the index from view_position.
ApiResult<model::View> find_view(const model::Workflow& workflow, std::string_view name) {
  const auto found = std::ranges::find(workflow.views, name, &model::View::name);
  if (found != workflow.views.end()) return *found;
  std::string names;
  for (const auto& view : workflow.views) {
    if (!names.empty()) names += ", ";
    names += view.name;
  }
  return std::unexpected(
      ApiError::bad_request(std::format("unknown view {}; valid views: {}", quoted(name), names)));
}

// The index stays right only until views are inserted, removed or reordered in this workflow.
ApiResult<std::size_t> view_position(const model::Workflow& workflow, std::string_view name) {
  const auto found = std::ranges::find(workflow.views, name, &model::View::name);
  if (found == workflow.views.end()) {
    return std::unexpected(ApiError{404, std::format("unknown view {}", quoted(name)), {}, {}});
  }
  return static_cast<std::size_t>(found - workflow.views.begin());
}

ApiResult<std::size_t> space_position(const model::Workflow& workflow, std::string_view name) {
  const auto found = std::ranges::find(workflow.added_spaces, name, &model::Space::name);
  if (found == workflow.added_spaces.end()) {
    return std::unexpected(ApiError{404, std::format("unknown space {}", quoted(name)), {}, {}});
  }
  return static_cast<std::size_t>(found - workflow.added_spaces.begin());
}

ApiResult<void> editable_view(const model::Workflow& workflow, std::string_view name) {
  // The first view of an added space serves as its inbox. A space without views is skipped before
  // front() is called, which is undefined on an empty list.
  const bool space_inbox = std::ranges::any_of(workflow.added_spaces, [&](const auto& space) {
    return !space.views.empty() && space.views.front() == name;
  });
  if (name == "inbox" || name == "requests" || space_inbox) {
    return std::unexpected(
        ApiError::bad_request("Inbox and Requests cannot be renamed or removed"));
  }
  return {};
}

// With a view "Bills" in the space, " bills " trims to "bills" and matches in lower case, so it is
// refused; for another space the same label passes this loop. The returned label keeps the case
// that was typed.
ApiResult<std::string> view_label(const model::Workflow& workflow, std::string_view label,
                                  std::string_view space, std::optional<std::string_view> renamed) {
  auto trimmed = TRY(trimmed_label(label));
  const auto wanted = text::to_lower(trimmed);
  for (const auto& view : workflow.views) {
    // Passing over the renamed view lets it keep its label or change only its case, as from
    // "Bills" to "BILLS".
    if (renamed && view.name == *renamed) continue;
    // The label of "requests" counts in every space, whatever space is asked for.
    const bool in_scope =
        view.name == "requests" || model::view_space(workflow, view.name) == space;
    if (in_scope && text::to_lower(view.label) == wanted) return std::unexpected(view_exists());
  }
  if (std::ranges::any_of(kReservedLabels, [&](std::string_view reserved) {
        return text::to_lower(reserved) == wanted;
      })) {
    return std::unexpected(view_exists());
  }
  return trimmed;
}

ApiResult<std::string> space_label(const model::Workflow& workflow, std::string_view label,
                                   std::optional<std::string_view> renamed) {
  auto trimmed = TRY(trimmed_label(label));
  const auto wanted = text::to_lower(trimmed);
  // "main" is not among the added spaces, so the loop below would not catch it.
  if (wanted == "main") return std::unexpected(space_exists());
  for (const auto& space : workflow.added_spaces) {
    if (renamed && space.name == *renamed) continue;
    if (text::to_lower(space.label) == wanted) return std::unexpected(space_exists());
  }
  return trimmed;
}

ApiResult<void> store_views(Bucket& bucket, const model::Workflow& workflow) {
  return store_result(
      bucket::store_workflow(bucket.connection(), workflow.name, json::write(workflow)));
}

}  // namespace zarno::server::api
