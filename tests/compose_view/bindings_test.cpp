/*
 * Checks how the compose view's events turn into actions, and that the nodes of its descriptor
 * send what each action needs. `read` builds an `ActionEvent` from a test's plain `Event`, passes
 * it to `read_action` and copies the result, so that tests can compare errors and text after the
 * borrowed storage has gone. The last test fires nothing: it holds the descriptor's list of action
 * bindings against `carried_by`.
 */
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

#include "platform/src/json/value.hpp"
#include "ravu/core/ui/descriptor.hpp"
#include "src/compose_view/compose_view.hpp"
#include "src/compose_view/slots.hpp"

namespace zarno::compose_view {
namespace {

using ravu::ui::ActionEvent;
using ravu::ui::EventError;

struct Event {
  Action action;
  // Both `{}` and `std::nullopt` leave the key unset, which is not the same as a key that is
  // present but empty.
  std::optional<std::string_view> key;
  std::optional<std::string_view> value;  // JSON text
};

// What `read_action` gave, copied out of the event it borrowed from.
struct Read {
  Action action;
  std::string text;
  std::string key;
};

std::expected<Read, EventError> read(const Event& event) {
  // Declared outside the `if` because the event below points at it: it has to live until
  // `read_action` has returned and its text is copied.
  json::Value value;
  if (event.value) value = json::parse(*event.value).value();
  const ActionEvent action{.index = static_cast<std::uint32_t>(event.action),
                           .key = event.key,
                           .value = event.value ? &value : nullptr};
  // The copy into strings happens here, while `value` still exists. An error skips the lambda and
  // reaches the caller unchanged.
  return read_action(action).transform([](const std::pair<Action, Payload>& read) {
    return Read{read.first, std::string(read.second.text), std::string(read.second.key)};
  });
}

TEST(ComposeDispatch, RefusesEventsWithoutTheirPayload) {
  // A value of the wrong type is refused like a missing one: "3" parses as a number, not as text.
  // A value does not stand in for a key either: `remove_attachment` with "a1" as its value still
  // gives `missing_key`.
  const std::pair<Event, EventError> cases[] = {
      {{Action::to_changed, {}, std::nullopt}, EventError::invalid_value},
      {{Action::subject_selected, {}, "3"}, EventError::invalid_value},
      {{Action::body_changed, "row", std::nullopt}, EventError::invalid_value},
      {{Action::from_pick, std::nullopt, std::nullopt}, EventError::missing_key},
      {{Action::remove_attachment, std::nullopt, R"("a1")"}, EventError::missing_key},
  };
  for (const auto& [event, error] : cases) {
    auto result = read(event);
    ASSERT_FALSE(result) << std::to_underlying(event.action);
    EXPECT_EQ(result.error(), error) << std::to_underlying(event.action);
  }
  const ActionEvent past{.index = static_cast<std::uint32_t>(action_count)};
  EXPECT_EQ(read_action(past).error(), EventError::invalid_value);
}

TEST(ComposeDispatch, ReadsEachPayloadForm) {
  const auto typed = read({Action::cc_changed, {}, R"("ann@example.com")"}).value();
  EXPECT_EQ(typed.action, Action::cc_changed);
  EXPECT_EQ(typed.text, "ann@example.com");
  const auto picked = read({Action::from_pick, "bo@example.com", std::nullopt}).value();
  EXPECT_EQ(picked.action, Action::from_pick);
  EXPECT_EQ(picked.key, "bo@example.com");
  const auto pressed = read({Action::send, {}, std::nullopt}).value();
  EXPECT_EQ(pressed.action, Action::send);
}

// Every action is fired by a node of the tree, which sends what the action's kind carries: a text
// action's node sends its text, and a keyed action's node stands in a list row, which gives the
// key.
TEST(ComposeDescriptor, EachActionsNodesSendWhatItsKindCarries) {
  using Kind = ravu::ui::ActionPayload::Kind;
  // A set, so an action fired by several nodes counts once. The sizes agree at the end only if no
  // action is left without a node.
  std::set<std::uint32_t> fired;
  for (const auto& binding : Compose::descriptor().actions) {
    const auto row = carried_by.at(binding.index);
    ASSERT_TRUE(row) << "node " << binding.node << " fires no action of the window";
    const auto carries = row->second;
    // A keyed action has no payload of its own, so its kind is `none`; its key shows in
    // `binding.keyed` instead.
    EXPECT_EQ(binding.payload.kind, carries == Carries::text ? Kind::string : Kind::none)
        << binding.index << " on " << binding.event;
    if (carries == Carries::key)
      EXPECT_TRUE(binding.keyed) << binding.index << " on " << binding.event;
    fired.insert(binding.index);
  }
  EXPECT_EQ(fired.size(), action_count);
}

}  // namespace
}  // namespace zarno::compose_view
