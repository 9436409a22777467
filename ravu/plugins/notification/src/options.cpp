/*
 * Reads and checks notification options, and renders them as the JSON text for the host. Reading
 * is strict about unknown keys but does not judge contents; the validators do that in a separate
 * step, so `host_text` expects options that have already passed them. All functions work on their
 * arguments alone and share no mutable state.
 */
#include "ravu/plugins/notification/src/options.hpp"

#include <algorithm>
#include <array>

namespace ravu::plugins::notification {
namespace {

// Ids that already have a meaning of their own. "default", for one, marks a click on the
// notification itself in `host_text`, so a button with that id could not be told apart from it.
constexpr std::array<std::string_view, 5> reserved_ids = {
    "default", "dismiss", "inline-reply", "com.apple.UNNotificationDefaultActionIdentifier",
    "com.apple.UNNotificationDismissActionIdentifier"};

bool plain(std::string_view text) { return !text.contains('\0'); }
bool filled(std::string_view text) { return !text.empty() && plain(text); }

}  // namespace

Result<NotificationOptions> read_options(const json::Value& value) {
  return json::from_value<NotificationOptions>(value, {.unknown_keys = json::UnknownKeys::refuse});
}

Result<Action> read_action(const json::Value& value) {
  return json::from_value<Action>(value, {.unknown_keys = json::UnknownKeys::refuse});
}

// An empty list passes. Faults share one text, so the first one found ends the check.
std::expected<void, std::string> validate_actions(const std::vector<Action>& actions) {
  bool text_input_seen = false;
  for (std::size_t i = 0; i < actions.size(); ++i) {
    const auto& action = actions[i];
    // Looks at the earlier entries alone: for ids a, b, a the third finds the first, while the
    // first entry has nothing to compare with.
    const bool repeated = std::ranges::any_of(actions.begin(), actions.begin() + i,
                                              [&](const Action& a) { return a.id == action.id; });
    if (!filled(action.id) || !filled(action.label) || repeated ||
        std::ranges::contains(reserved_ids, action.id)) {
      return std::unexpected(std::string(invalid_actions));
    }
    if (action.text_input) {
      // The placeholder may be empty, the button label may not. A second text input in the list is
      // refused whatever it contains.
      if (text_input_seen || !filled(action.text_input->button_label) ||
          !plain(action.text_input->placeholder)) {
        return std::unexpected(std::string(invalid_actions));
      }
      text_input_seen = true;
    }
  }
  return {};
}

// An empty list passes, and so does a category without actions. The first fault ends the check.
std::expected<void, std::string> validate_categories(
    const std::vector<NotificationCategory>& categories) {
  for (std::size_t i = 0; i < categories.size(); ++i) {
    if (!filled(categories[i].id)) return std::unexpected("Invalid notification ID");
    for (std::size_t j = 0; j < i; ++j) {
      if (categories[j].id == categories[i].id) {
        return std::unexpected("Duplicate notification category");
      }
    }
    if (auto valid = validate_actions(categories[i].actions); !valid) return valid;
  }
  return {};
}

// "userText" and "scheduled" get the same fixed values in every payload, and a missing id becomes
// null, so the keys are the same each time.
json::Value interaction_payload(const NotificationOptions& options, std::string_view action_id) {
  json::Object payload;
  payload["id"] = options.id ? json::Value(*options.id) : json::Value(nullptr);
  payload["actionId"] = action_id;
  payload["userText"] = nullptr;
  payload["scheduled"] = false;
  payload["title"] = options.title;
  payload["body"] = options.body;
  payload["data"] = options.data;
  return payload;
}

std::string host_text(const NotificationOptions& options) {
  auto value = json::to_value(options);
  auto& object = value.as_object();
  // Stored as JSON text inside the JSON, not as a nested object, so the host can hand it back as
  // an opaque string.
  object["interaction"] = json::write(interaction_payload(options, "default"));
  auto& actions = object["actions"].as_array();
  for (std::size_t i = 0; i < actions.size() && i < options.actions.size(); ++i) {
    // The serialized list has the order of `options.actions`, so index i means the same button in
    // both. A button with id "reply" gets a payload whose "actionId" is "reply".
    actions[i].as_object()["payload"] =
        json::write(interaction_payload(options, options.actions[i].id));
  }
  return json::write(value);
}

}  // namespace ravu::plugins::notification
