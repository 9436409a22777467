/*
 * Turns a UI action event into an action and its typed payload. The event's index selects a row of
 * `carried_by`, which gives the action and the kind of value it carries. `read_payload` then fills
 * the fields of that kind, and a failed read comes back as an `EventError`.
 */
#include "src/main_view/actions.hpp"

#include <utility>

#include "src/text/action_values.hpp"

namespace zarno::main_view {
namespace {

using ravu::ui::ActionEvent;
using ravu::ui::EventError;

// Reads the payload of kind `carries` into `out`. The value comes before the row key, so an
// event lacking both fails for its value.
std::expected<void, EventError> read_payload(Carries carries, const ActionEvent& event,
                                             Payload& out) {
  using text::read_into;
  using text::read_word;
  // Kinds with a key chain this through `and_then`, which runs it only after the value was read;
  // that is what puts the value's error first.
  auto keyed = [&] { return read_into(event, &ActionEvent::row_key, out.key); };
  switch (carries) {
    case Carries::nothing: return {};
    case Carries::text: return read_into(event, &ActionEvent::string, out.text);
    case Carries::key_text: return read_into(event, &ActionEvent::string, out.text).and_then(keyed);
    case Carries::texts: return read_into(event, &ActionEvent::keys, out.texts);
    case Carries::key: return keyed();
    case Carries::key_flag: return read_into(event, &ActionEvent::flag, out.flag).and_then(keyed);
    case Carries::key_mail_command:
      return read_into(event, read_word<MailCommand>, out.mail_command).and_then(keyed);
    case Carries::key_file_command:
      return read_into(event, read_word<FileCommand>, out.file_command).and_then(keyed);
    case Carries::layout: return read_into(event, read_word<Layout>, out.layout);
    case Carries::thread_command:
      return read_into(event, read_word<ThreadCommand>, out.thread_command);
    case Carries::until: return read_into(event, read_word<Until>, out.until);
    case Carries::number: return read_into(event, &ActionEvent::number, out.number);
    case Carries::flag: return read_into(event, &ActionEvent::flag, out.flag);
  }
  // Reached only when `carries` holds none of the listed kinds. A new kind needs a case above, or
  // its events end here as invalid.
  return std::unexpected(EventError::invalid_value);
}

}  // namespace

std::expected<std::pair<Action, Payload>, EventError> read_action(const ActionEvent& event) {
  const auto row = carried_by.at(event.index);
  if (!row) return std::unexpected(EventError::invalid_value);
  const auto [action, carries] = *row;
  Payload payload;
  // Item and time are copied whatever the kind, as they are not part of what `carries` describes.
  payload.item = event.item;
  payload.time = event.time;
  // A failed read may leave the payload half filled; it is dropped here and only the error goes
  // out.
  if (auto read = read_payload(carries, event, payload); !read) {
    return std::unexpected(read.error());
  }
  return std::pair{action, std::move(payload)};
}

}  // namespace zarno::main_view
