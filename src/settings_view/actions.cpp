#include "src/settings_view/actions.hpp"

#include <utility>

#include "src/text/action_values.hpp"

namespace zarno::settings_view {
namespace {

using ravu::ui::ActionEvent;
using ravu::ui::EventError;

// Reads the payload of kind `carries` into `out`: the value first, then the row key, so that an
// event lacking both fails for its value. A row of a nested list (a view within its space) is
// named by its own key, which the event carries as its item beside the outer row's key.
std::expected<void, EventError> read_payload(Carries carries, const ActionEvent& event,
                                             Payload& out) {
  using text::read_into;
  using text::read_word;
  auto keyed = [&]() -> std::expected<void, EventError> {
    auto key = event.row_key();
    if (!key) return std::unexpected(key.error());
    out.key = event.item.value_or(*key);
    return {};
  };
  switch (carries) {
    case Carries::nothing: return {};
    case Carries::text: return read_into(event, &ActionEvent::string, out.text);
    case Carries::key_text: return read_into(event, &ActionEvent::string, out.text).and_then(keyed);
    case Carries::flag: return read_into(event, &ActionEvent::flag, out.flag);
    case Carries::key_flag: return read_into(event, &ActionEvent::flag, out.flag).and_then(keyed);
    case Carries::keys: return read_into(event, &ActionEvent::keys, out.keys);
    case Carries::key: return keyed();
    case Carries::key_person_command: {
      PersonCommand command{};
      return read_into(event, read_word<PersonCommand>, command).and_then(keyed);
    }
    case Carries::key_condition_kind:
      return read_into(event, read_word<text::ConditionKind>, out.condition_kind).and_then(keyed);
    case Carries::provider: return read_into(event, read_word<Provider>, out.provider);
    case Carries::scheme: return read_into(event, read_word<Scheme>, out.scheme);
    case Carries::clock: return read_into(event, read_word<Clock>, out.clock);
  }
  return std::unexpected(EventError::invalid_value);
}

}  // namespace

std::expected<std::pair<Action, Payload>, EventError> read_action(const ActionEvent& event) {
  const auto row = carried_by.at(event.index);
  if (!row) return std::unexpected(EventError::invalid_value);
  const auto [action, carries] = *row;
  Payload payload;
  if (auto read = read_payload(carries, event, payload); !read) {
    return std::unexpected(read.error());
  }
  return std::pair{action, std::move(payload)};
}

}  // namespace zarno::settings_view
