#include "server/src/api/search.hpp"

#include "model/src/query.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/list_query.hpp"
#include "server/src/api/list_records.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

ApiResult<SearchResponse> local_search(const Workspace& workspace, const SearchQuery& query) {
  auto text = search_text(query.q);
  if (!text) return std::unexpected(std::move(text.error()));
  if (auto parsed = model::Query::parse(*text); !parsed) {
    return std::unexpected(ApiError::bad_request(parsed.error().text()));
  }
  auto bucket = workspace.open();
  if (!bucket) return std::unexpected(ApiError::internal(bucket.error()));
  const auto filter = query.list.filter.value_or("");
  auto total = bucket->search_count(*text, filter);
  if (!total) return std::unexpected(ApiError::bad_request(total.error().text()));
  auto window = page(query.list, *total ? model::ListOrder::relevance : model::ListOrder::newest,
                     kSearchOrders);
  if (!window) return std::unexpected(std::move(window.error()));
  // Only a counted search is ranked; the refusal names every order as for an unknown one.
  if (!*total && window->order == model::ListOrder::relevance) {
    return std::unexpected(invalid_order(kSearchOrders));
  }
  auto rows =
      bucket->search_window(*text, window->order, window->filter, window->offset, window->limit);
  if (!rows) return std::unexpected(ApiError::internal(rows.error()));
  return SearchResponse{.query = std::move(*text), .rows = std::move(*rows), .total = *total};
}

}  // namespace

http::Task<http::Response> search(ApiState, http::Request request) {
  auto workspace = request.extensions().required<Workspace>();
  if (!workspace) co_return http::rejection_response(workspace.error());
  auto query = query_record<SearchQuery>(request);
  if (!query) co_return http::rejection_response(query.error());
  auto response = local_search(*workspace, *query);
  if (!response) co_return response.error().into_response();
  co_return http::Response::json(*response);
}

}  // namespace zarno::server::api
