#pragma once

#include <expected>
#include <functional>
#include <utility>

#include "platform/src/json/record.hpp"
#include "ravu/core/ui/action.hpp"

// Reading the values that the windows' action events carry, for the windows' checks of their
// payloads. Pure; any thread.
namespace zarno::text {

// The case of `E` whose wire word the event carries as its text: the event's own error when it
// carries no text, and an invalid value for a word that names no case.
template <class E>
std::expected<E, ravu::ui::EventError> read_word(const ravu::ui::ActionEvent& event) {
  auto text = event.string();
  if (!text) return std::unexpected(text.error());
  auto found = platform::json::from_wire<E>(*text);
  if (!found) return std::unexpected(ravu::ui::EventError::invalid_value);
  return *found;
}

// Reads one value of the event with `read` (an accessor of the event or a function of it such as
// `read_word<E>`) and stores it in `into`; `into` keeps what it held when the read fails.
template <class Read, class T>
std::expected<void, ravu::ui::EventError> read_into(const ravu::ui::ActionEvent& event, Read read,
                                                    T& into) {
  auto value = std::invoke(read, event);
  if (!value) return std::unexpected(value.error());
  into = *std::move(value);
  return {};
}

}  // namespace zarno::text
