/*
 * Answers three reads about senders: one sender's decision, rules and latest messages, the page of
 * senders still waiting, and the screened-out view. Each handler takes the workspace and the list
 * query from the request, then calls a helper that opens the bucket and returns either the record
 * or an ApiError. The first two handlers take a caller's turn only for a filtered query, while the
 * third leaves the way of reading to list_read and passes it the search budget.
 */
#include "server/src/api/senders.hpp"

#include <format>
#include <tuple>

#include "model/src/query.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/bounded_read.hpp"
#include "server/src/api/list_query.hpp"
#include "server/src/api/read_request.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/rule_preview.hpp"

namespace zarno::server::api {
namespace {

ApiResult<SenderPage> sender_page(const Workspace& workspace, const ListQuery& query) {
  auto window = TRY(page(query, model::ListOrder::newest, kNewestOnly));
  // The lambda is called at once, so that a failure to open the bucket and a failure to read it
  // leave as one Result and are both answered as store failures. The page was checked before,
  // outside it, because a bad page is the client's mistake.
  auto read = TRY(store_result([&]() -> Result<RequestSenderPage> {
    auto bucket = TRY(workspace.open());
    return bucket.request_senders(window.filter, window.offset, window.limit);
  }()));
  return SenderPage{std::move(read.rows), read.total};
}

ApiResult<ViewPage> screened_out(const Workspace& workspace, const ListQuery& query,
                                 std::optional<std::chrono::nanoseconds> budget) {
  // The bucket is moved out together with its workflow because view_page still reads from it. The
  // budget is handed to view_page alone and does not cover this opening.
  auto opened = TRY(store_result([&]() -> Result<std::pair<Bucket, model::Workflow>> {
    auto bucket = TRY(workspace.open());
    auto workflow = TRY(bucket.active_workflow());
    return std::pair{std::move(bucket), std::move(workflow)};
  }()));
  return view_page(opened.first, opened.second, "screened_out", query, budget);
}

// The decision on the sender and, for an approved one, the label of the view its mail goes to.
Result<std::pair<std::string, std::optional<std::string>>> decision_of(
    Bucket& bucket, const model::Workflow& workflow, std::string_view sender) {
  switch (TRY(bucket.sender_verdict(sender))) {
    case model::Verdict::out: return std::pair{std::string("declined"), std::nullopt};
    case model::Verdict::pending: return std::pair{std::string("requests"), std::nullopt};
    case model::Verdict::in: break;
  }
  auto route = TRY(bucket.sender_route(sender));
  const auto routable = workflow.routable_views();
  // A stored route counts only while the active workflow still lists it as routable. If the route
  // is "receipts" and the routable views are "inbox" and "news", the sender is shown under the
  // label of "inbox", as is an approved sender with no route.
  const std::string view =
      route && std::ranges::contains(routable, *route) ? std::move(*route) : "inbox";
  return std::pair{std::string("approved"), std::optional(label_of(workflow, view))};
}

ApiResult<SenderDetail> sender_detail(const Workspace& workspace, std::string sender,
                                      const ListQuery& query) {
  // Parsed before the bucket is opened, so that a malformed filter is refused as the client's
  // mistake and not reported as a store failure.
  auto filter = TRY(refusal_result(model::Query::parse(query.filter.value_or(""))));
  const auto selection = filter.sql();
  // The bucket stays open from the first read to the tags of the messages.
  std::optional<Bucket> opened;
  // These live outside the lambda because it fills them and placed_messages needs them after it
  // has returned.
  model::Workflow workflow;
  std::vector<bucket::Rule> rules;
  std::vector<PlacedChange> changes;
  auto read = TRY(store_result([&]() -> Result<SenderDetail> {
    opened.emplace(TRY(workspace.open()));
    workflow = TRY(opened->active_workflow());
    SenderDetail detail{.sender = sender};
    std::tie(detail.decision, detail.approved_to) = TRY(decision_of(*opened, workflow, sender));
    rules = TRY(opened->rules());
    for (auto& [rule, count] :
         TRY(bucket::sender_rules(*opened, sender, query.filter.value_or("")))) {
      detail.rules.push_back({.id = std::move(rule.id),
                              .name = std::move(rule.name),
                              .q = std::move(rule.q),
                              .enabled = rule.enabled,
                              .matches = count});
    }
    // The parameters must follow the order of the placeholders in the condition: the sender first,
    // then the filter's own. A filter of "a = ? OR b = ?" thus gives three parameters. The
    // parentheses around it keep its OR from reaching past the sender condition and letting in
    // other senders' mail.
    std::vector<std::string> params{sender};
    params.insert(params.end(), selection.params.begin(), selection.params.end());
    // Reads at most the 20 newest matches; the query's offset and limit play no part here.
    for (auto& placed :
         TRY(opened->placed(workflow, std::format("m.from_addr = ? AND ({})", selection.sql),
                            params, "ORDER BY m.date DESC LIMIT 20"))) {
      changes.push_back({std::move(placed), std::nullopt});
    }
    return detail;
  }()));
  auto messages = TRY(placed_messages(*opened, workflow, rules, std::move(changes)));
  read.messages = std::move(messages);
  return std::move(read);
}

}  // namespace

// A sender's mail and the senders waiting, narrowed by a filter, are read in the caller's turns on
// the blocking pool as the other filtered lists are, so that no caller's query holds the I/O
// workers; their answers have no word for a cut read, so no time budget stops them.
http::Task<http::Response> get_sender(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto sender = CO_TRY_ANSWER(request.required_param("sender"));
  auto query = CO_TRY_ANSWER(query_record<ListQuery>(request));
  // An unfiltered read runs right here without waiting for a turn. A filtered one borrows this
  // coroutine's locals, which live until the awaited turn ends.
  if (!filtered(query)) co_return answer(sender_detail(workspace, std::move(sender), query));
  co_return answer(co_await in_caller_turn(
      request, [&] { return sender_detail(workspace, std::move(sender), query); }));
}

http::Task<http::Response> request_senders(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto query = CO_TRY_ANSWER(query_record<ListQuery>(request));
  if (!filtered(query)) co_return answer(sender_page(workspace, query));
  co_return answer(co_await in_caller_turn(request, [&] { return sender_page(workspace, query); }));
}

http::Task<http::Response> get_screened_out(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  auto query = CO_TRY_ANSWER(query_record<ListQuery>(request));
  // The budget arrives through the callback's argument, which may be empty, so the helper must use
  // that value and not state.search_budget directly.
  co_return answer(co_await list_read(request, query, state.search_budget,
                                      [&](std::optional<std::chrono::nanoseconds> budget) {
                                        return screened_out(workspace, query, budget);
                                      }));
}

}  // namespace zarno::server::api
