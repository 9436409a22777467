/*
 * Works out where the keyboard cursor lands from the rows shown, the aimed row and a step, and
 * reads digit keys as numbers. Both step functions turn away an empty list before they call moved,
 * which depends on that.
 */
#include "src/main_view/keys/cursor.hpp"

#include <algorithm>
#include <charconv>

namespace zarno::main_view::keys {
namespace {

// The count must be at least one: with zero, last is -1 and std::clamp gets an upper bound below
// its lower one. From position 3 of 5 rows, a delta of 4 gives 7 and is held at 4.
std::size_t moved(std::size_t from, std::int64_t delta, std::size_t count) {
  const auto last = static_cast<std::int64_t>(count) - 1;
  return static_cast<std::size_t>(
      std::clamp(static_cast<std::int64_t>(from) + delta, std::int64_t{0}, last));
}

}  // namespace

std::optional<std::string> cursor_row(const Shown& shown, const std::optional<std::string>& aimed) {
  if (aimed && shown.position(*aimed)) return aimed;
  if (shown.targets.empty()) return std::nullopt;
  return shown.targets.front().id;
}

std::optional<std::size_t> stepped(const Shown& shown, const std::optional<std::string>& aimed,
                                   std::int64_t delta) {
  if (shown.targets.empty()) return std::nullopt;
  const auto at = aimed ? shown.position(*aimed) : std::nullopt;
  return moved(at.value_or(0), delta, shown.targets.size());
}

std::optional<std::size_t> stepped_entry(std::size_t entries, std::optional<std::size_t> lit,
                                         std::int64_t delta) {
  if (entries == 0) return std::nullopt;
  if (!lit) return 0;
  return moved(*lit, delta, entries);
}

std::optional<std::uint64_t> key_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // from_chars stops without an error at the first character that is no digit, so "3x" would pass
  // as 3 without the test of end.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace zarno::main_view::keys
