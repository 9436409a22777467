#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/json/value.hpp"

namespace ravu::ui {

// What a view's dispatch may fail with.
enum class EventError { missing_key, invalid_value };

// "action payload is missing its row key" or "action payload has an invalid value".
std::string_view message(EventError error);

// One user action resolved to a handler of the view: the handler's index, the row keys of the
// node's instance, the action's constant, and the event's value. It borrows from the event
// record and lives only for the dispatch call.
struct ActionEvent {
  std::uint32_t index = 0;
  std::optional<std::string_view> key;
  std::optional<std::string_view> item;
  std::optional<std::string_view> constant;
  const platform::json::Value* value = nullptr;
  // The window system's time of the key that fired the action, in its milliseconds (they wrap
  // round at 2^32); none when no key did.
  std::optional<std::uint32_t> time;

  // The constant when the action has one, else the value when it is a string.
  std::expected<std::string_view, EventError> string() const;
  // The value as texts when it is an array of strings only.
  std::expected<std::vector<std::string>, EventError> keys() const;
  // The value when it is a boolean.
  std::expected<bool, EventError> flag() const;
  // The value when it is a number.
  std::expected<double, EventError> number() const;
  // The row key, for actions of nodes in list rows.
  std::expected<std::string_view, EventError> row_key() const;
};

// What the events of each action of a view carry: one row per action, pairing the action with its
// payload kind, written where the actions are declared and read by an event's index. A view
// checks with a `static_assert` on `in_action_order()` that each row stands at its action's
// index, so that an action added, moved or taken away without its row fails the build instead of
// shifting the kinds of the actions after it. Constant; any thread.
template <class Action, class Carries, std::size_t N>
struct ActionKinds {
  std::array<std::pair<Action, Carries>, N> rows;

  // How many actions the view has.
  static constexpr std::size_t size() { return N; }

  // True when the row at each index is the row of the action of that index.
  constexpr bool in_action_order() const {
    for (std::size_t at = 0; at < N; ++at) {
      if (std::to_underlying(rows[at].first) != at) return false;
    }
    return true;
  }

  // The action of an event's index with its kind; nothing for an index beyond the last action.
  constexpr std::optional<std::pair<Action, Carries>> at(std::uint32_t index) const {
    if (index >= N) return std::nullopt;
    return rows[index];
  }

  // The kind of `action`. An action beyond the rows is a fault of the view's declaration and
  // throws `std::logic_error`.
  constexpr Carries of(Action action) const {
    const auto index = std::to_underlying(action);
    if (index >= N) throw std::logic_error("an action has no payload kind");
    return rows[index].second;
  }
};

// The rows of a view's `ActionKinds`, written as a braced list of {action, kind} pairs.
template <class Action, class Carries, std::size_t N>
constexpr ActionKinds<Action, Carries, N> action_kinds(std::pair<Action, Carries> (&&rows)[N]) {
  ActionKinds<Action, Carries, N> kinds{};
  for (std::size_t at = 0; at < N; ++at) kinds.rows[at] = std::move(rows[at]);
  return kinds;
}

// Runs the view's handler for an action. Called on the UI event worker, never under the
// runtime's lock.
using Dispatcher = std::function<std::expected<void, EventError>(const ActionEvent&)>;

}  // namespace ravu::ui
