/*
 * Joins the parts that name a list into JSON text, and searches an earlier row order downwards,
 * then upwards, for a row that is still there.
 */
#include "src/main_view/list/list_keys.hpp"

#include <algorithm>
#include <unordered_set>

#include "platform/src/json/value.hpp"

namespace zarno::main_view::stream {

namespace json = platform::json;

// JSON quoting keeps the parts apart, so a comma or quote typed into the query cannot make two
// different lists share a key.
std::string at(std::string_view view, std::string_view query, std::string_view within) {
  return json::write(json::Array{json::String(view), json::String(query), json::String(within)});
}

std::string to(std::string_view view, std::string_view query) {
  return json::write(json::Array{json::String(view), json::String(query)});
}

std::optional<std::string> neighbour(const std::vector<std::string>& order,
                                     const std::vector<std::string>& remaining,
                                     std::string_view current) {
  auto found = std::ranges::find(order, current);
  if (found == order.end()) return std::nullopt;
  // The set holds views into `remaining`, which outlives it here.
  const std::unordered_set<std::string_view> left(remaining.begin(), remaining.end());
  auto is_left = [&](const std::string& id) { return left.contains(id); };
  if (auto below = std::find_if(std::next(found), order.end(), is_left); below != order.end()) {
    return *below;
  }
  // A reversed iterator starts at the element before `found`, so `current` is skipped: with order
  // a, b, c, d, current c and a, b remaining, the answer is b.
  auto before = std::make_reverse_iterator(found);
  if (auto above = std::find_if(before, order.rend(), is_left); above != order.rend()) {
    return *above;
  }
  return std::nullopt;
}

}  // namespace zarno::main_view::stream
