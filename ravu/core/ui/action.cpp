/*
 * Reads the payload of an action event for a view's handler, one accessor per payload shape. Each
 * accessor tests the type first and reports a mismatch as an `EventError` value, so a handler can
 * pass the failure straight on. The text views they give borrow from the event and must not
 * outlive the dispatch.
 */
#include "ravu/core/ui/action.hpp"

namespace ravu::ui {

std::string_view message(EventError error) {
  switch (error) {
    case EventError::missing_key: return "action payload is missing its row key";
    case EventError::invalid_value: return "action payload has an invalid value";
  }
  return "action payload has an invalid value";
}

std::expected<std::string_view, EventError> ActionEvent::string() const {
  // The constant wins even when the event also carries a string value.
  if (constant) return *constant;
  if (value && value->is_string()) return std::string_view(value->get_string());
  return std::unexpected(EventError::invalid_value);
}

std::expected<std::vector<std::string>, EventError> ActionEvent::keys() const {
  auto* elements = value ? value->if_array() : nullptr;
  if (elements == nullptr) return std::unexpected(EventError::invalid_value);
  std::vector<std::string> out;
  out.reserve(elements->size());
  for (const auto& element : *elements) {
    // One element of another type fails the whole array; an empty array gives an empty vector.
    if (!element.is_string()) return std::unexpected(EventError::invalid_value);
    out.emplace_back(element.get_string());
  }
  return out;
}

std::expected<bool, EventError> ActionEvent::flag() const {
  if (value == nullptr || !value->is_bool()) return std::unexpected(EventError::invalid_value);
  return value->get_bool();
}

std::expected<double, EventError> ActionEvent::number() const {
  if (value == nullptr || !value->is_number()) return std::unexpected(EventError::invalid_value);
  return value->to_number<double>();
}

std::expected<std::string_view, EventError> ActionEvent::row_key() const {
  if (!key) return std::unexpected(EventError::missing_key);
  return *key;
}

}  // namespace ravu::ui
