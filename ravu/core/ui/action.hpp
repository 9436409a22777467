#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// Runs the view's handler for an action. Called on the UI event worker, never under the
// runtime's lock.
using Dispatcher = std::function<std::expected<void, EventError>(const ActionEvent&)>;

}  // namespace ravu::ui
