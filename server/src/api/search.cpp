/*
 * Searches the selected workspace copy in one of two ways. The local path reads a page straight
 * from the bucket under a time budget; the hosted path sends the client's query to the remote
 * service, takes back message ids and reads their rows from the local bucket. Both check the term
 * and the page before the search itself runs, and both end in a SearchResponse. Failures travel up
 * as ApiError and become HTTP answers in the two handlers at the end.
 */
#include "server/src/api/search.hpp"

#include <chrono>
#include <format>
#include <limits>
#include <memory>

#include "model/src/query.hpp"
#include "model/src/search.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/auth.hpp"
#include "server/src/api/bounded_read.hpp"
#include "server/src/api/list_query.hpp"
#include "server/src/api/list_records.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/mirror_guards.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/workspaces/remote_content.hpp"

namespace zarno::server::api {
namespace {

// The order of the steps matters: the term is parsed before the bucket is opened, and whether the
// search is counted must be known before the page is worked out, because it picks the default
// order. With no order asked for, a counted search gets relevance and another gets newest.
ApiResult<SearchResponse> local_search(const Workspace& workspace, const SearchQuery& query,
                                       std::chrono::nanoseconds budget) {
  auto text = TRY(search_text(query.q));
  TRY(refusal_result(model::Query::parse_search(text)));
  auto bucket = TRY(open_bucket(workspace));
  auto counted = TRY(refusal_result(model::search_counted(text)));
  auto window = TRY(page(
      query.list, counted ? model::ListOrder::relevance : model::ListOrder::newest, kSearchOrders));
  // Only a counted search is ranked; the refusal names every order as for an unknown one.
  if (!counted && window.order == model::ListOrder::relevance) {
    return std::unexpected(invalid_order(kSearchOrders));
  }
  auto found = TRY(
      within_budget<SearchResponse>(bucket.connection(), budget, [&]() -> Result<SearchResponse> {
        auto window_read = TRY(
            bucket.search_window(text, window.order, window.filter, window.offset, window.limit));
        return SearchResponse{.rows = std::move(window_read.rows), .total = window_read.total};
      }));
  // Set after the bounded read, so the answer carries the text whatever the read filled in. The
  // read borrows the text by reference, so it may be moved away only now.
  found.query = std::move(text);
  return found;
}

// One hit of the hosted service's search: only its message id is used.
struct RemoteSearchRow {
  std::string message_id;

  static constexpr auto fields =
      json::fields(json::field("message_id", &RemoteSearchRow::message_id))
          .named("RemoteSearchRow");
};

// What is read of the hosted service's own search answer, its cut too: the hosted search that
// ran past its time is cut on the device as well.
struct RemoteSearchResponse {
  std::vector<RemoteSearchRow> rows;
  std::optional<std::int64_t> total;
  std::optional<bool> cut;

  static constexpr auto fields = json::fields(json::field("rows", &RemoteSearchResponse::rows),
                                              json::field("total", &RemoteSearchResponse::total),
                                              json::field("cut", &RemoteSearchResponse::cut))
                                     .named("RemoteSearchResponse");
};

// The search's query string again, in its own order, each pair only when present.
std::vector<std::pair<std::string, std::string>> forwarded(const SearchQuery& query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  // Points at the optionals, so an absent parameter is told from an empty one, which is still
  // sent. With only q=invoice and limit=20 given, the result is those two pairs; no default is
  // filled in for the others.
  const std::pair<std::string_view, const std::optional<std::string>*> fields[] = {
      {"q", &query.q},
      {"order", &query.list.order},
      {"filter", &query.list.filter},
      {"offset", &query.list.offset},
      {"limit", &query.list.limit},
      {"kind", &query.list.kind}};
  for (const auto& [name, value] : fields) {
    if (*value) pairs.emplace_back(name, **value);
  }
  return pairs;
}

// Takes the remote and the query by value, so that the coroutine frame keeps both alive across its
// awaits.
async::Task<Result<RemoteSearchResponse>> ask_host(std::shared_ptr<RemoteContent> remote,
                                                   SearchQuery query) {
  auto response =
      CO_TRY(context(co_await remote->get({"search"}, forwarded(query)), "fetch remote search"));
  if (response.status() >= 400) {
    co_return fail(Error(std::format("status {}", response.status()))
                       .context("remote search returned an error"));
  }
  // A body that could not be read skips the decoding and fails under the same context as one that
  // could not be decoded.
  auto body = co_await response.read_all(std::numeric_limits<std::size_t>::max());
  co_return context(
      body.and_then([](const std::string& text) { return json::read<RemoteSearchResponse>(text); }),
      "decode remote search");
}

http::Task<ApiResult<SearchResponse>> hosted_search(ApiState state, Workspace workspace,
                                                    SearchQuery query) {
  auto remote = CO_TRY(require_remote(state, workspace));
  auto text = CO_TRY(search_text(query.q));
  CO_TRY(refusal_result(model::Query::parse_search(text)));
  // Called only for its refusals: the window is dropped and the client's own parameters are
  // forwarded, so the default order given here does not reach the host.
  CO_TRY(page(query.list, model::ListOrder::newest, kSearchOrders));
  // The rows come from this copy, and one that lags behind could lack messages the host found.
  CO_TRY(require_caught_up_mirror(workspace, "remote search requires a caught-up mirror"));
  auto hosted = co_await ask_host(std::move(remote), query);
  if (!hosted) {
    co_return std::unexpected(
        ApiError{502, std::format("remote search failed: {}", hosted.error().full()), {}, {}});
  }
  std::vector<std::string> ids;
  for (auto& row : hosted->rows) ids.push_back(std::move(row.message_id));
  // Opened only after the host has answered, so this bucket is not held open during the network
  // wait.
  auto bucket = CO_TRY(open_bucket(workspace));
  auto rows = CO_TRY(store_result(bucket.search_rows_for_ids(ids)));
  co_return SearchResponse{.query = *query.q,
                           .rows = std::move(rows),
                           .total = hosted->total,
                           .cut = hosted->cut.value_or(false)};
}

}  // namespace

http::Task<http::Response> remote_search(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto query = CO_TRY_ANSWER(query_record<SearchQuery>(request));
  auto response = CO_TRY_ANSWER(
      co_await hosted_search(std::move(state), std::move(workspace), std::move(query)));
  co_return http::Response::json(response);
}

http::Task<http::Response> search(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto query = CO_TRY_ANSWER(query_record<SearchQuery>(request));
  // The read refers to this coroutine's workspace and query, which stay alive because the turn is
  // awaited here.
  auto response = CO_TRY_ANSWER(co_await in_caller_turn(
      request, [&] { return local_search(workspace, query, state.search_budget); }));
  co_return http::Response::json(response);
}

}  // namespace zarno::server::api
