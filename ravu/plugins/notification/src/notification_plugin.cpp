/*
 * Turns the plug-in's commands into calls on the host's three functions, or on the scheduler for
 * notifications that are due later. A send command is parsed by `command_options`, checked against
 * the declared categories by `NotificationPlugin::send`, and delivered by `platform_send`, whose
 * outcome becomes an error text. The host functions and the delivery lock are global to the
 * process, while scheduler and categories are shared among copies of the plug-in. `set_host` has
 * to run before sends or withdrawals can succeed.
 */
#include "ravu/plugins/notification/src/notification_plugin.hpp"

#include <atomic>
#include <mutex>

#include "ravu/plugins/notification/src/host.hpp"
#include "ravu/plugins/notification/src/permissions.hpp"
#include "ravu/plugins/notification/src/scheduler.hpp"

namespace ravu::plugins::notification {
namespace {

using runtime::refuse;

// One call into the host at a time, sends and withdrawals alike.
std::mutex delivery;

// Null until `set_host` runs. Readers load a pointer once into a local, so the one they test is
// the one they call, even if it is replaced meanwhile.
std::atomic<int (*)(const char*)> host_send = nullptr;
std::atomic<int (*)(const char*)> host_withdraw = nullptr;
std::atomic<bool (*)()> host_supports_reply = nullptr;

// The host takes C strings, which end at the first NUL; text with one inside would arrive cut
// short.
bool plain(std::string_view text) { return !text.contains('\0'); }

// The options of a send command: "actions" apart, so that its faults have their own text.
std::expected<NotificationOptions, std::string> command_options(const json::Value& arguments) {
  if (!arguments.is_object()) return refuse("Invalid arguments");
  const auto& object = arguments.as_object();
  // Checked before the title, so that a caller who passes a callback is pointed to the event and
  // does not get the general text.
  if (object.contains("onAction")) {
    return refuse("Use notification:interaction for notification actions");
  }
  // The record would default a missing title to empty, so this check is what makes it mandatory
  // for the send commands.
  const auto* title = object.if_contains("title");
  if (!title || !title->is_string()) return refuse("Invalid arguments");
  std::vector<Action> actions;
  // Null counts as no actions. Left in place it would reach the strict reader as a value for a
  // list.
  if (const auto* list = object.if_contains("actions"); list && !list->is_null()) {
    if (!list->is_array()) return refuse(invalid_actions);
    for (const auto& element : list->as_array()) {
      auto action = read_action(element);
      if (!action) return refuse(invalid_actions);
      actions.push_back(std::move(*action));
    }
    if (!validate_actions(actions)) return refuse(invalid_actions);
  }
  // Works on a copy, because the arguments are const. "actions" has been read above, and the rest
  // goes through the strict reader, where an unknown key or a wrong type ends as "Invalid
  // arguments".
  auto rest = object;
  json::erase(rest, "actions");
  auto options = read_options(rest);
  if (!options) return refuse("Invalid arguments");
  options->actions = std::move(actions);
  return std::move(*options);
}

}  // namespace

void set_host(HostCalls calls) {
  host_send = calls.send;
  host_withdraw = calls.withdraw;
  host_supports_reply = calls.supports_reply;
}

Outcome platform_send(const NotificationOptions& options) {
  // Held until the host has answered, so a slow delivery holds up other sends and withdrawals in
  // the process.
  std::lock_guard hold(delivery);
  const auto text = host_text(options);
  if (text.contains('\0')) return Outcome::failed;
  const auto send = host_send.load();
  // A host that was never set is treated like code 3, no notification service. Code 2 and codes
  // not listed below count as failed.
  const int code = send ? send(text.c_str()) : 3;
  switch (code) {
    case 0: return Outcome::delivered;
    case 3: return Outcome::unsupported_platform;
    case 4: return Outcome::reply_unsupported;
    default: return Outcome::failed;
  }
}

// Stores the categories unchecked; `initialize` validates them. They are const behind the shared
// pointer, so copies can read them from several threads without a lock.
NotificationPlugin::NotificationPlugin(std::vector<NotificationCategory> categories)
    : scheduler_(make_scheduler()),
      categories_(
          std::make_shared<const std::vector<NotificationCategory>>(std::move(categories))) {}

// Checks run from cheap to costly, and nothing reaches the host until all have passed. Category
// and actions complete each other: a category supplies its actions, and bare actions are traced
// back to their category. A missing id is allowed, an empty one is not.
std::expected<void, std::string> NotificationPlugin::send(NotificationOptions options) const {
  if (options.id && (options.id->empty() || !plain(*options.id))) {
    return refuse("Invalid notification ID");
  }
  if (options.category) {
    if (!options.actions.empty()) return refuse("category and actions are mutually exclusive");
    const auto found =
        std::ranges::find(*categories_, *options.category, &NotificationCategory::id);
    if (found == categories_->end()) {
      return refuse("Unknown notification category: " + *options.category);
    }
    options.actions = found->actions;
  }
  // Covers both sources, the caller's list and the one copied from a category, and so also holds
  // when `initialize` has not run.
  if (auto valid = validate_actions(options.actions); !valid) return valid;
  if (!options.category && !options.actions.empty()) {
    // Compares whole lists, with order, labels and text inputs. If [a, b] is declared, sending [b,
    // a] is refused. When two categories have equal lists, the first one is taken.
    const auto found =
        std::ranges::find(*categories_, options.actions, &NotificationCategory::actions);
    if (found == categories_->end())
      return refuse("Notification actions must be declared at launch");
    options.category = found->id;
  }
  // The texts of the actions were checked for NUL by `validate_actions`; these are the remaining
  // display texts.
  if (!plain(options.title) || !plain(options.body) || !plain(options.icon) ||
      !plain(options.subtitle)) {
    return refuse("Invalid arguments");
  }
  switch (platform_send(options)) {
    case Outcome::delivered: return {};
    case Outcome::failed: return refuse("Failed to send notification");
    case Outcome::unsupported_platform: return refuse("Unsupported platform for notifications");
    case Outcome::reply_unsupported:
      return refuse("Inline notification reply is not supported by this desktop");
  }
  // Every enumerator returns above; this covers a value outside the enumeration.
  return refuse("Failed to send notification");
}

std::vector<plugin::AsyncCommandDescriptor> NotificationPlugin::async_commands() const {
  // The handler keeps a copy of the plug-in, not `this`, so it stays valid after the object that
  // built the list is gone. The copy shares scheduler and categories with it.
  auto send_command = [this](std::string_view name) {
    return plugin::blocking_command(
        name, "notification:allow-send",
        [plugin = *this](const json::Value& arguments) -> runtime::CommandResult {
          auto options = command_options(arguments);
          if (!options) return std::unexpected(options.error());
          if (auto sent = plugin.send(std::move(*options)); !sent) {
            return std::unexpected(sent.error());
          }
          return json::Value("ok");
        });
  };
  // Fixed answers that ignore their arguments and touch neither host nor scheduler, which is why
  // they need no blocking worker.
  auto answer = [](std::string_view name, json::Value value) {
    return plugin::sync_command(
        name, "notification:allow-permission",
        [value](const json::Value&) -> runtime::CommandResult { return value; });
  };
  // Both send commands run the same handler and differ in name alone; either accepts actions.
  // Commands that reach the host or the scheduler are registered as blocking.
  return {
      send_command("notification:send"),
      answer("notification:is-permission-granted", true),
      answer("notification:request-permission", true),
      send_command("notification:send-with-actions"),
      plugin::blocking_command("notification:withdraw", "notification:allow-manage",
                               [](const json::Value& arguments) -> runtime::CommandResult {
                                 // Unlike the send commands, this one ignores additional keys; it
                                 // looks at "id" alone.
                                 const auto* id = arguments.is_object()
                                                      ? arguments.as_object().if_contains("id")
                                                      : nullptr;
                                 if (!id || !id->is_string()) return refuse("Invalid arguments");
                                 const std::string text(id->as_string());
                                 if (text.empty() || !plain(text))
                                   return refuse("Invalid notification ID");
                                 // Taken here because a withdrawal does not pass through
                                 // `platform_send`; without it, it could run in the host alongside
                                 // a send.
                                 std::lock_guard hold(delivery);
                                 const auto withdraw = host_withdraw.load();
                                 // A host that was never set fails with the same text as a host
                                 // that reports an error.
                                 if (!withdraw || withdraw(text.c_str()) != 0) {
                                   return refuse("Failed to withdraw notification");
                                 }
                                 return json::Value(nullptr);
                               }),
      plugin::blocking_command("notification:supports-inline-reply",
                               "notification:allow-permission",
                               [](const json::Value&) -> runtime::CommandResult {
                                 const auto ask = host_supports_reply.load();
                                 // Without a host the answer is false, not an error, so a page can
                                 // ask at any time.
                                 return json::Value(ask && ask());
                               }),
      plugin::blocking_command("notification:schedule", "notification:allow-schedule",
                               [scheduler = scheduler_](const json::Value& arguments) {
                                 return schedule(scheduler, arguments);
                               }),
      plugin::blocking_command("notification:cancel", "notification:allow-manage",
                               [scheduler = scheduler_](const json::Value& arguments) {
                                 return cancel(*scheduler, arguments);
                               }),
      plugin::blocking_command("notification:cancel-all", "notification:allow-manage",
                               [scheduler = scheduler_](const json::Value&) {
                                 cancel_everything(*scheduler);
                                 return runtime::CommandResult(true);
                               }),
      plugin::blocking_command(
          "notification:list-pending", "notification:allow-manage",
          [scheduler = scheduler_](const json::Value&) { return list_pending(*scheduler); }),
      answer("notification:get-settings",
             json::Object{{"enabled", true}, {"sound", false}, {"badge", false}}),
  };
}

std::vector<capability::PermissionDescriptor> NotificationPlugin::permissions() const {
  return permission_descriptors();
}

// A bad declaration makes initialization fail with the validator's text, before a notification can
// refer to it.
std::expected<void, std::string> NotificationPlugin::initialize(plugin::InitContext&) {
  return validate_categories(*categories_);
}

// Cancels explicitly instead of relying on the scheduler's destructor, since command handlers may
// still hold shares of it.
void NotificationPlugin::teardown() { cancel_everything(*scheduler_); }

}  // namespace ravu::plugins::notification
