/*
 * Serves the read-only lists of a workspace: view pages, view counts, files and tags. Each
 * handler's read opens a bucket of its own, and those about views load the active workflow with
 * it. Page reads go through list_read with the state's search budget, while counts and tags are
 * read directly. Store failures become 500s, kept apart from refusals of what the client sent.
 */
#include "server/src/api/views.hpp"

#include "model/src/files.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/bounded_read.hpp"
#include "server/src/api/list_query.hpp"
#include "server/src/api/list_records.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/workflow_endpoint.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

// The workspace's bucket with its active workflow.
struct OpenCopy {
  Bucket bucket;
  model::Workflow workflow;
};

// Opening and loading share one store_result, so a failure of either is a 500. The bucket is moved
// into the result and serves the caller's further reads.
ApiResult<OpenCopy> open_copy(const Workspace& workspace) {
  auto opened = TRY(store_result([&]() -> Result<OpenCopy> {
    auto bucket = TRY(workspace.open());
    auto workflow = TRY(bucket.active_workflow());
    return OpenCopy{std::move(bucket), std::move(workflow)};
  }()));
  return std::move(opened);
}

ApiResult<ViewCounts> counts_of(const Workspace& workspace, std::string_view name) {
  auto copy = TRY(open_copy(workspace));
  // The name is checked against the workflow before any count, so a name that require_view refuses
  // costs no count queries.
  TRY(require_view(copy.workflow, name));
  return store_result([&]() -> Result<ViewCounts> {
    auto latest = TRY(copy.bucket.view_latest(name));
    ViewCounts result{.latest = latest.latest, .latest_unread = latest.latest_unread};
    result.total = TRY(copy.bucket.view_count(name, ""));
    result.unread = TRY(copy.bucket.view_unread(name));
    return result;
  }());
}

ApiResult<FilesResponse> files_page(const Workspace& workspace, const ListQuery& query,
                                    std::optional<std::chrono::nanoseconds> budget) {
  // The window and the kind are checked before the bucket is opened, so a refused query never
  // reaches the store.
  auto window = TRY(page(query, model::ListOrder::newest, kNewestOnly));
  auto kind = model::files_kind(query.kind);
  if (!kind) return std::unexpected(ApiError::coded(400, "invalid_kind", kind.error()));
  auto bucket = TRY(store_result(workspace.open()));
  // One budget spans both reads, but not the opening above. The total takes the same filter and
  // kind without offset or limit: with 120 matching files, offset 100 and limit 50, the rows are
  // the last 20 while the total stays 120.
  return within_budget<FilesResponse>(bucket.connection(), budget, [&]() -> Result<FilesResponse> {
    FilesResponse result;
    result.rows = TRY(bucket.files_window(window.filter, *kind, window.offset, window.limit));
    result.total = TRY(bucket.files_count(window.filter, *kind));
    return result;
  });
}

}  // namespace

http::Task<http::Response> get_view(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto name = CO_TRY_ANSWER(request.required_param("name"));
  auto query = CO_TRY_ANSWER(query_record<ListQuery>(request));
  co_return answer(co_await list_read(
      request, query, state.search_budget,
      [&](std::optional<std::chrono::nanoseconds> budget) -> ApiResult<ViewPage> {
        // The copy is opened inside the callback, so nothing is opened until list_read runs the
        // read. The captured references stay valid because the handler's frame waits for it.
        auto copy = TRY(open_copy(workspace));
        return view_page(copy.bucket, copy.workflow, name, query, budget);
      }));
}

http::Task<http::Response> get_view_counts(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto name = CO_TRY_ANSWER(request.required_param("name"));
  co_return answer(counts_of(workspace, name));
}

http::Task<http::Response> get_all_view_counts(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto copy = CO_TRY_ANSWER(open_copy(workspace));
  // The counts take the workflow loaded with the bucket, so no view name is needed from the
  // request.
  auto counts = CO_TRY_ANSWER(store_result(copy.bucket.all_view_counts(copy.workflow)));
  co_return http::Response::json(counts);
}

http::Task<http::Response> files(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto query = CO_TRY_ANSWER(query_record<ListQuery>(request));
  co_return answer(co_await list_read(request, query, state.search_budget,
                                      [&](std::optional<std::chrono::nanoseconds> budget) {
                                        return files_page(workspace, query, budget);
                                      }));
}

http::Task<http::Response> tags(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  co_return answer(store_result([&]() -> Result<TagsResponse> {
    auto bucket = TRY(workspace.open());
    return TagsResponse{TRY(bucket.distinct_tags())};
  }()));
}

}  // namespace zarno::server::api
