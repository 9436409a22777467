/*
 * Turns a page's JSON message into rectangles and tests points against them. Parsing is all or
 * nothing: one malformed element discards the whole list.
 */
#include "ravu/native/linux/bridge/drag_regions.hpp"

#include <algorithm>

#include "platform/src/json/value.hpp"

namespace ravu::native {
namespace {

std::optional<double> number(const json::Object& object, std::string_view key) {
  // A missing member and one of another type give the same empty result, so the caller needs one
  // check.
  auto* value = object.if_contains(key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  return value->to_number<double>();
}

}  // namespace

std::optional<std::vector<Rect>> parse_drag_regions(std::string_view message) {
  auto parsed = json::parse_keeping_first(message);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  auto* rects = parsed->as_object().if_contains("rects");
  if (rects == nullptr || !rects->is_array()) return std::nullopt;
  // An empty array gives an empty list, which differs from the empty optional of a malformed
  // message.
  std::vector<Rect> result;
  for (const auto& element : rects->as_array()) {
    if (!element.is_object()) return std::nullopt;
    const auto& object = element.as_object();
    auto x = number(object, "x"), y = number(object, "y");
    auto w = number(object, "w"), h = number(object, "h");
    if (!x || !y || !w || !h) return std::nullopt;
    result.push_back({*x, *y, *w, *h});
  }
  return result;
}

bool drag_regions_contain(const std::vector<Rect>& drag, const std::vector<Rect>& no_drag, double x,
                          double y) {
  auto holds = [&](const Rect& rect) { return rect.contains(x, y); };
  // No-drag rectangles win where the two kinds overlap, and with no drag rectangles the answer is
  // false.
  return std::ranges::none_of(no_drag, holds) && std::ranges::any_of(drag, holds);
}

}  // namespace ravu::native
