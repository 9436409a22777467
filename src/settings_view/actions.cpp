#include "src/settings_view/actions.hpp"

#include <functional>

namespace zarno::settings_view {
namespace {

using ravu::ui::ActionEvent;
using ravu::ui::EventError;

template <class E>
std::expected<E, EventError> read_word(const ActionEvent& event) {
  auto text = event.string();
  if (!text) return std::unexpected(text.error());
  auto found = from_wire<E>(*text);
  if (!found) return std::unexpected(EventError::invalid_value);
  return *found;
}

// Reads the payload of kind `carries` into `out`: the value first, then the row key, so that an
// event lacking both fails for its value. A row of a nested list (a view within its space) is
// named by its own key, which the event carries as its item beside the outer row's key.
std::expected<void, EventError> read_payload(Carries carries, const ActionEvent& event,
                                             Payload& out) {
  auto keyed = [&]() -> std::expected<void, EventError> {
    auto key = event.row_key();
    if (!key) return std::unexpected(key.error());
    out.key = event.item.value_or(*key);
    return {};
  };
  auto then_keyed = [&](auto read, auto& into, bool with_key) -> std::expected<void, EventError> {
    auto value = std::invoke(read, event);
    if (!value) return std::unexpected(value.error());
    into = *std::move(value);
    return with_key ? keyed() : std::expected<void, EventError>{};
  };
  auto text = [](const ActionEvent& event) -> std::expected<std::string, EventError> {
    auto read = event.string();
    if (!read) return std::unexpected(read.error());
    return std::string(*read);
  };
  switch (carries) {
    case Carries::nothing: return {};
    case Carries::text: return then_keyed(text, out.text, false);
    case Carries::key_text: return then_keyed(text, out.text, true);
    case Carries::flag: return then_keyed(&ActionEvent::flag, out.flag, false);
    case Carries::key_flag: return then_keyed(&ActionEvent::flag, out.flag, true);
    case Carries::keys: return then_keyed(&ActionEvent::keys, out.keys, false);
    case Carries::key: return keyed();
    case Carries::key_person_command: {
      PersonCommand command{};
      return then_keyed(read_word<PersonCommand>, command, true);
    }
    case Carries::key_condition_kind:
      return then_keyed(read_word<text::ConditionKind>, out.condition_kind, true);
    case Carries::provider: return then_keyed(read_word<Provider>, out.provider, false);
    case Carries::scheme: return then_keyed(read_word<Scheme>, out.scheme, false);
    case Carries::clock: return then_keyed(read_word<Clock>, out.clock, false);
  }
  return std::unexpected(EventError::invalid_value);
}

}  // namespace

std::expected<std::pair<Action, Payload>, EventError> read_action(const ActionEvent& event) {
  if (event.index >= action_count) return std::unexpected(EventError::invalid_value);
  const auto [action, carries] = carried_by[event.index];
  Payload payload;
  if (auto read = read_payload(carries, event, payload); !read) {
    return std::unexpected(read.error());
  }
  return std::pair{action, std::move(payload)};
}

}  // namespace zarno::settings_view
