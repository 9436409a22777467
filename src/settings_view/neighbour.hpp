#pragma once

#include <algorithm>
#include <iterator>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>

// Where the keyboard goes when a row is taken out of a list it was working in. Pure.
namespace zarno::settings_view {

// The key of the row that takes the place of the one with `gone`, or of the row before it when it
// was the last; none when it was the only row or is not listed. `keys` is the list before the
// row went, in order.
template <std::ranges::bidirectional_range Keys>
std::optional<std::string> neighbour(Keys&& keys, std::string_view gone) {
  const auto at = std::ranges::find(keys, gone);
  if (at == std::ranges::end(keys)) return std::nullopt;
  if (auto next = std::next(at); next != std::ranges::end(keys)) return std::string(*next);
  if (at != std::ranges::begin(keys)) return std::string(*std::prev(at));
  return std::nullopt;
}

}  // namespace zarno::settings_view
