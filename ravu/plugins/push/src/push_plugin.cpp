#include "ravu/plugins/push/src/push_plugin.hpp"

namespace ravu::plugins::push {
namespace {

constexpr std::string_view unavailable = "Push registration is unavailable on this platform";

plugin::AsyncCommandDescriptor answering(std::string_view name,
                                         std::optional<std::string_view> permission,
                                         runtime::CommandResult answer) {
  return plugin::sync_command(name, permission,
                              [answer = std::move(answer)](const json::Value&) { return answer; });
}

runtime::CommandResult refusal(std::string_view text) { return std::unexpected(std::string(text)); }

}  // namespace

std::vector<plugin::AsyncCommandDescriptor> PushPlugin::async_commands() const {
  return {
      answering("push:is-supported", std::nullopt, json::Value(false)),
      answering("push:is-permission-granted", "push:allow-permission", json::Value(false)),
      answering("push:request-permission", "push:allow-permission", json::Value(false)),
      answering("push:get-token", "push:allow-token", json::Value(nullptr)),
      answering("push:register", "push:allow-register", refusal(unavailable)),
      answering("push:unregister", "push:allow-unregister", refusal(unavailable)),
      answering("push:complete", "push:allow-complete", refusal("Unknown push id")),
  };
}

std::vector<capability::PermissionDescriptor> PushPlugin::permissions() const {
  using plugin::permission;
  return {
      permission("push:allow-register", "Allows registering for remote notifications",
                 {"push:register"}, {}),
      permission("push:allow-unregister", "Allows unregistering from remote notifications",
                 {"push:unregister"}, {}),
      permission("push:deny-register", "Denies registering for remote notifications", {},
                 {"push:register"}),
      permission("push:deny-unregister", "Denies unregistering from remote notifications", {},
                 {"push:unregister"}),
      permission("push:allow-complete", "Allows reporting that a received push was handled",
                 {"push:complete"}, {}),
      permission("push:allow-permission",
                 "Allows checking and requesting push notification permission",
                 {"push:is-permission-granted", "push:request-permission"}, {}),
      permission("push:allow-token", "Allows accessing the device push token", {"push:get-token"},
                 {}),
      permission("push:deny-complete", "Denies reporting that a received push was handled", {},
                 {"push:complete"}),
      permission("push:deny-permission",
                 "Denies checking and requesting push notification permission", {},
                 {"push:is-permission-granted", "push:request-permission"}),
      permission("push:deny-token", "Denies accessing the device push token", {},
                 {"push:get-token"}),
  };
}

}  // namespace ravu::plugins::push
