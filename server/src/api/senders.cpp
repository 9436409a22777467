#include "server/src/api/senders.hpp"

#include "platform/src/http/rejection.hpp"
#include "server/src/api/list_query.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

ApiResult<SenderPage> sender_page(const Workspace& workspace, const ListQuery& query) {
  auto window = page(query, model::ListOrder::newest, kNewestOnly);
  if (!window) return std::unexpected(std::move(window.error()));
  auto read = [&]() -> Result<RequestSenderPage> {
    auto bucket = TRY(workspace.open());
    return bucket.request_senders(window->filter, window->offset, window->limit);
  }();
  if (!read) return std::unexpected(ApiError::internal(read.error()));
  return SenderPage{std::move(read->rows), read->total};
}

ApiResult<ViewPage> screened_out(const Workspace& workspace, const ListQuery& query) {
  auto opened = [&]() -> Result<std::pair<Bucket, model::Workflow>> {
    auto bucket = TRY(workspace.open());
    auto workflow = TRY(bucket.active_workflow());
    return std::pair{std::move(bucket), std::move(workflow)};
  }();
  if (!opened) return std::unexpected(ApiError::internal(opened.error()));
  return view_page(opened->first, opened->second, "screened_out", query);
}

template <class T>
http::Response answer(const ApiResult<T>& result) {
  if (!result) return result.error().into_response();
  return http::Response::json(*result);
}

}  // namespace

http::Task<http::Response> request_senders(ApiState, http::Request request) {
  auto workspace = request.extensions().required<Workspace>();
  if (!workspace) co_return http::rejection_response(workspace.error());
  auto query = query_record<ListQuery>(request);
  if (!query) co_return http::rejection_response(query.error());
  co_return answer(sender_page(*workspace, *query));
}

http::Task<http::Response> get_screened_out(ApiState, http::Request request) {
  auto workspace = request.extensions().required<Workspace>();
  if (!workspace) co_return http::rejection_response(workspace.error());
  auto query = query_record<ListQuery>(request);
  if (!query) co_return http::rejection_response(query.error());
  co_return answer(screened_out(*workspace, *query));
}

}  // namespace zarno::server::api
