/*
 * Ties the compose window's tree and its event dispatch to the one `carried_by` table: `carried`
 * tells a node what to send, and `read_action` reads the same kind back out of the event.
 */
#include "src/compose_view/slots.hpp"

#include "src/text/action_values.hpp"

namespace zarno::compose_view {

using ravu::ui::ActionEvent;
using ravu::ui::EventError;

std::expected<std::pair<Action, Payload>, EventError> read_action(const ActionEvent& event) {
  const auto row = carried_by.at(event.index);
  if (!row) return std::unexpected(EventError::invalid_value);
  const auto [action, carries] = *row;
  Payload payload;
  // Starts as a success, so an action that carries nothing passes the check below with both
  // payload fields empty.
  std::expected<void, EventError> read;
  switch (carries) {
    case Carries::nothing: break;
    case Carries::text: read = text::read_into(event, &ActionEvent::string, payload.text); break;
    case Carries::key: read = text::read_into(event, &ActionEvent::row_key, payload.key); break;
  }
  if (!read) return std::unexpected(read.error());
  return std::pair{action, payload};
}

ravu::ui::ActionPayload carried(Action action) {
  switch (carried_by.of(action)) {
    case Carries::text: return ravu::ui::payload::text;
    case Carries::nothing:
    // A row key needs no payload: `read_action` takes it from the event's `row_key`, not its
    // `string`.
    case Carries::key: return ravu::ui::payload::none;
  }
  return ravu::ui::payload::none;
}

}  // namespace zarno::compose_view
