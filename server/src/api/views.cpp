#include "server/src/api/views.hpp"

#include "model/src/files.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/list_query.hpp"
#include "server/src/api/list_records.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/api/workflow_endpoint.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

// The workspace's bucket with its active workflow.
struct OpenCopy {
  Bucket bucket;
  model::Workflow workflow;
};

ApiResult<OpenCopy> open_copy(const Workspace& workspace) {
  auto opened = [&]() -> Result<OpenCopy> {
    auto bucket = TRY(workspace.open());
    auto workflow = TRY(bucket.active_workflow());
    return OpenCopy{std::move(bucket), std::move(workflow)};
  }();
  if (!opened) return std::unexpected(ApiError::internal(opened.error()));
  return std::move(*opened);
}

template <class T>
http::Response answer(const ApiResult<T>& result) {
  if (!result) return result.error().into_response();
  return http::Response::json(*result);
}

ApiResult<ViewCounts> counts_of(const Workspace& workspace, std::string_view name) {
  auto copy = open_copy(workspace);
  if (!copy) return std::unexpected(std::move(copy.error()));
  if (auto known = require_view(copy->workflow, name); !known)
    return std::unexpected(known.error());
  auto counts = [&]() -> Result<ViewCounts> {
    auto latest = TRY(copy->bucket.view_latest(name));
    ViewCounts result{.latest = latest.latest, .latest_unread = latest.latest_unread};
    result.total = TRY(copy->bucket.view_count(name, ""));
    result.unread = TRY(copy->bucket.view_unread(name));
    return result;
  }();
  if (!counts) return std::unexpected(ApiError::internal(counts.error()));
  return *counts;
}

ApiResult<FilesResponse> files_page(const Workspace& workspace, const ListQuery& query) {
  auto window = page(query, model::ListOrder::newest, kNewestOnly);
  if (!window) return std::unexpected(std::move(window.error()));
  auto kind = model::files_kind(query.kind);
  if (!kind) return std::unexpected(ApiError::coded(400, "invalid_kind", kind.error()));
  auto read = [&]() -> Result<FilesResponse> {
    auto bucket = TRY(workspace.open());
    FilesResponse result;
    result.rows = TRY(bucket.files_window(window->filter, *kind, window->offset, window->limit));
    result.total = TRY(bucket.files_count(window->filter, *kind));
    return result;
  }();
  if (!read) return std::unexpected(ApiError::internal(read.error()));
  return std::move(*read);
}

}  // namespace

http::Task<http::Response> get_view(ApiState, http::Request request) {
  auto workspace = request.extensions().required<Workspace>();
  auto name = request.required_param("name");
  if (!workspace) co_return http::rejection_response(workspace.error());
  if (!name) co_return http::rejection_response(name.error());
  auto query = query_record<ListQuery>(request);
  if (!query) co_return http::rejection_response(query.error());
  auto copy = open_copy(*workspace);
  if (!copy) co_return copy.error().into_response();
  co_return answer(view_page(copy->bucket, copy->workflow, *name, *query));
}

http::Task<http::Response> get_view_counts(ApiState, http::Request request) {
  auto workspace = request.extensions().required<Workspace>();
  auto name = request.required_param("name");
  if (!workspace) co_return http::rejection_response(workspace.error());
  if (!name) co_return http::rejection_response(name.error());
  co_return answer(counts_of(*workspace, *name));
}

http::Task<http::Response> get_all_view_counts(ApiState, http::Request request) {
  auto workspace = request.extensions().required<Workspace>();
  if (!workspace) co_return http::rejection_response(workspace.error());
  auto copy = open_copy(*workspace);
  if (!copy) co_return copy.error().into_response();
  auto counts = copy->bucket.all_view_counts(copy->workflow);
  if (!counts) co_return ApiError::internal(counts.error()).into_response();
  co_return http::Response::json(*counts);
}

http::Task<http::Response> files(ApiState, http::Request request) {
  auto workspace = request.extensions().required<Workspace>();
  if (!workspace) co_return http::rejection_response(workspace.error());
  auto query = query_record<ListQuery>(request);
  if (!query) co_return http::rejection_response(query.error());
  co_return answer(files_page(*workspace, *query));
}

http::Task<http::Response> tags(ApiState, http::Request request) {
  auto workspace = request.extensions().required<Workspace>();
  if (!workspace) co_return http::rejection_response(workspace.error());
  auto read = [&]() -> Result<TagsResponse> {
    auto bucket = TRY(workspace->open());
    return TagsResponse{TRY(bucket.distinct_tags())};
  }();
  co_return answer(read ? ApiResult<TagsResponse>(std::move(*read))
                        : std::unexpected(ApiError::internal(read.error())));
}

}  // namespace zarno::server::api
