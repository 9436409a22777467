#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "model/src/list_order.hpp"
#include "model/src/workflow.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/list_records.hpp"

namespace zarno::server {
class Bucket;
}  // namespace zarno::server

namespace zarno::server::api {

// The query string of the paged lists. Every value is kept as text so that `page` answers a bad
// number with the API's own codes.
struct ListQuery {
  std::optional<std::string> order;
  std::optional<std::string> filter;
  std::optional<std::string> offset;
  std::optional<std::string> limit;
  std::optional<std::string> kind;

  static constexpr auto fields = json::fields(
      json::field("order", &ListQuery::order), json::field("filter", &ListQuery::filter),
      json::field("offset", &ListQuery::offset), json::field("limit", &ListQuery::limit),
      json::field("kind", &ListQuery::kind)
          .described("`GET /files` only: which of the model's file kinds to answer with."));
};

// The query string of the searches: the search term and a list query in the same string.
struct SearchQuery {
  std::optional<std::string> q;
  ListQuery list;

  static constexpr auto fields =
      json::fields(json::field("q", &SearchQuery::q), json::flatten(&SearchQuery::list));
};

// A checked list query: the filter text (parsed once to check it), the order, the offset and a
// limit of 1 to 500.
struct ListWindow {
  std::string filter;
  model::ListOrder order = model::ListOrder::newest;
  std::uint32_t offset = 0;
  std::uint32_t limit = 100;
};

// The orders of view pages, of searches, and of the lists that are always newest first.
inline constexpr NamedOrder kViewOrders[] = {{"unread", model::ListOrder::unread},
                                             {"newest", model::ListOrder::newest},
                                             {"oldest", model::ListOrder::oldest}};
inline constexpr NamedOrder kSearchOrders[] = {{"relevance", model::ListOrder::relevance},
                                               {"newest", model::ListOrder::newest},
                                               {"oldest", model::ListOrder::oldest}};
inline constexpr NamedOrder kNewestOnly[] = {{"newest", model::ListOrder::newest}};

// Checks the query's filter, order, offset and limit, in that order, and gives the window; the
// first bad value is answered with 400. Pure.
ApiResult<ListWindow> page(const ListQuery& query, model::ListOrder default_order,
                           std::span<const NamedOrder> orders);

// A limit of 1 to 500; absent or empty gives `default_limit`. Pure.
ApiResult<std::uint32_t> limit(std::optional<std::string_view> value, std::uint64_t default_limit);

// The search term unchanged when it holds more than white space. Pure.
ApiResult<std::string> search_text(const std::optional<std::string>& q);

// Whether the query has a filter of more than white space. Pure.
bool filtered(const ListQuery& query);

// One page of a view of the workflow and the view's filtered total, read from the caller's
// bucket, cut past `budget` when one is given. An unknown view is a 404 before the query is
// looked at.
ApiResult<ViewPage> view_page(Bucket& bucket, const model::Workflow& workflow,
                              std::string_view name, const ListQuery& query,
                              std::optional<std::chrono::nanoseconds> budget);

}  // namespace zarno::server::api
