/*
 * Turns the text of list query parameters into checked values and reads a page of a view with
 * them. `view_page` has `page` build the window, which gets its row count from `limit`, and then
 * reads the rows and the total from the bucket. Bad parameters are refused before the bucket is
 * read.
 */
#include "server/src/api/list_query.hpp"

#include <charconv>
#include <format>
#include <limits>

#include "model/src/query.hpp"
#include "platform/src/text.hpp"
#include "server/src/api/bounded_read.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/api/workflow_endpoint.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

constexpr std::uint64_t kMaxLimit = 500;

// A decimal of digits only, with one optional leading "+", that fits 64 bits.
std::optional<std::uint64_t> unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12x" stops before the end, and a number above 64 bits sets the error. A second sign fails
  // too, as `from_chars` takes no "+" and no minus for an unsigned type.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

ApiResult<std::uint32_t> limit(std::optional<std::string_view> value, std::uint64_t default_limit) {
  // An absent or empty value takes the default, which must lie in the range as well. "+25" gives
  // 25, while "0", "501" and "ten" are refused.
  auto number = value && !value->empty() ? unsigned_decimal(*value) : default_limit;
  if (!number || *number < 1 || *number > kMaxLimit) {
    return std::unexpected(ApiError::coded(
        400, "invalid_limit", std::format("limit must be between 1 and {}", kMaxLimit)));
  }
  return static_cast<std::uint32_t>(*number);
}

ApiResult<ListWindow> page(const ListQuery& query, model::ListOrder default_order,
                           std::span<const NamedOrder> orders) {
  ListWindow window{.filter = query.filter.value_or(""), .order = default_order};
  // Parsed only to refuse a bad filter early; the window keeps the text.
  TRY(refusal_result(model::Query::parse_search(window.filter)));
  if (query.order) {
    const auto found = std::ranges::find(orders, *query.order, &NamedOrder::name);
    if (found == orders.end()) return std::unexpected(invalid_order(orders));
    window.order = found->order;
  }
  if (query.offset) {
    auto offset = unsigned_decimal(*query.offset);
    // Unlike the limit, an empty offset is refused. The largest accepted is 4294967295, so the
    // cast below loses nothing.
    if (!offset || *offset > std::numeric_limits<std::uint32_t>::max()) {
      return std::unexpected(
          ApiError::coded(400, "invalid_offset", "offset must be an unsigned integer"));
    }
    window.offset = static_cast<std::uint32_t>(*offset);
  }
  auto rows = TRY(limit(query.limit, 100));
  window.limit = rows;
  return window;
}

ApiResult<std::string> search_text(const std::optional<std::string>& q) {
  if (!q || text::is_blank(*q)) {
    return std::unexpected(ApiError::bad_request("missing or empty query parameter q"));
  }
  // Returned as sent, with any surrounding spaces.
  return *q;
}

bool filtered(const ListQuery& query) { return query.filter && !text::is_blank(*query.filter); }

ApiResult<ViewPage> view_page(Bucket& bucket, const model::Workflow& workflow,
                              std::string_view name, const ListQuery& query,
                              std::optional<std::chrono::nanoseconds> budget) {
  TRY(require_view(workflow, name));
  auto window = TRY(page(query, model::ListOrder::unread, kViewOrders));
  // Rows and total are read under one budget.
  return within_budget<ViewPage>(bucket.connection(), budget, [&]() -> Result<ViewPage> {
    ViewPage result;
    result.rows =
        TRY(bucket.view_window(name, window.order, window.filter, window.offset, window.limit));
    // The count takes the filter but neither offset nor limit, so it does not depend on the page
    // asked for.
    result.total = TRY(bucket.view_count(name, window.filter));
    return result;
  });
}

}  // namespace zarno::server::api
