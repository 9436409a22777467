#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/json/value.hpp"

// What a desktop notification says and offers, as callers give it and as the host receives it.
// Plain values; any thread.
namespace ravu::plugins::notification {

namespace json = platform::json;

enum class Priority { normal, high };

constexpr auto json_enumeration(Priority) {
  return json::enumeration<Priority>({{Priority::normal, "normal"}, {Priority::high, "high"}});
}

// The inline-reply field of an action.
struct TextInput {
  std::string button_label;
  std::string placeholder;

  bool operator==(const TextInput&) const = default;

  static constexpr auto fields =
      json::fields(json::field("buttonLabel", &TextInput::button_label),
                   json::field("placeholder", &TextInput::placeholder).defaulted());
};

// A button of a notification; with a text input it is the inline-reply field.
struct Action {
  std::string id;
  std::string label;
  std::optional<TextInput> text_input;

  bool operator==(const Action&) const = default;

  static constexpr auto fields =
      json::fields(json::field("id", &Action::id), json::field("label", &Action::label),
                   json::field("textInput", &Action::text_input).omit_empty());
};

// A declared set of actions that notifications name by id.
struct NotificationCategory {
  std::string id;
  std::vector<Action> actions;
};

struct NotificationOptions {
  std::string title;
  std::string body;
  std::string icon;
  std::string subtitle;  // carried to the host, which does not show it
  bool sound = true;
  std::optional<std::string> id;  // a later notification with the same id replaces it
  json::Value data;               // handed back in every interaction
  Priority priority = Priority::normal;
  std::optional<std::string> category;
  std::vector<Action> actions;

  static constexpr auto fields =
      json::fields(json::field("title", &NotificationOptions::title).defaulted(),
                   json::field("body", &NotificationOptions::body).defaulted(),
                   json::field("icon", &NotificationOptions::icon).defaulted(),
                   json::field("subtitle", &NotificationOptions::subtitle).defaulted(),
                   json::field("sound", &NotificationOptions::sound).defaulted(),
                   json::field("id", &NotificationOptions::id),
                   json::field("data", &NotificationOptions::data).defaulted(),
                   json::field("priority", &NotificationOptions::priority).defaulted(),
                   json::field("category", &NotificationOptions::category),
                   json::field("actions", &NotificationOptions::actions).defaulted());
};

// The one text for every fault of an action list.
inline constexpr std::string_view invalid_actions =
    "Invalid notification actions: use unique non-reserved ids, labels, and at most one "
    "textInput with a buttonLabel";

// Reads options strictly: a key outside the record, or null where the record admits none, fails.
Result<NotificationOptions> read_options(const json::Value& value);
// Reads one action as strictly.
Result<Action> read_action(const json::Value& value);

// Non-empty ids and labels without NUL, no reserved or repeated id, at most one text input with a
// non-empty button label; else `invalid_actions`.
std::expected<void, std::string> validate_actions(const std::vector<Action>& actions);

// Non-empty, unique category ids whose actions pass `validate_actions`.
std::expected<void, std::string> validate_categories(
    const std::vector<NotificationCategory>& categories);

// What an interaction with the notification hands back: its id, the action ("default" for the
// notification itself), a reply text slot, its title, body and data.
json::Value interaction_payload(const NotificationOptions& options, std::string_view action_id);

// The compact JSON text the host receives: the options, the "interaction" text of the default
// action and a "payload" text in each action.
std::string host_text(const NotificationOptions& options);

}  // namespace ravu::plugins::notification
