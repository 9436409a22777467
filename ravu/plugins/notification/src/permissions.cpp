/*
 * Builds the list of permission descriptors that ties the plug-in's command names to named
 * permissions, as a fresh vector on each call. The two sending commands sit in one local list,
 * which one entry allows and another denies.
 */
#include "ravu/plugins/notification/src/permissions.hpp"

#include "ravu/core/runtime/plugin.hpp"

namespace ravu::plugins::notification {

std::vector<capability::PermissionDescriptor> permission_descriptors() {
  // Used by both the first and the last entry, so a sending command added here can be allowed and
  // denied alike. Adding it to only one of those entries would leave the pair covering different
  // commands.
  const std::vector<std::string> send{"notification:send", "notification:send-with-actions"};
  return {
      plugin::permission("notification:allow-send", "Allows sending desktop notifications", send,
                         {}),
      plugin::permission("notification:allow-permission",
                         "Allows checking and requesting notification permission",
                         {"notification:is-permission-granted", "notification:request-permission",
                          "notification:get-settings", "notification:supports-inline-reply"},
                         {}),
      plugin::permission("notification:allow-schedule", "Allows scheduling future notifications",
                         {"notification:schedule"}, {}),
      plugin::permission("notification:allow-manage",
                         "Allows managing scheduled and delivered notifications",
                         {"notification:cancel", "notification:cancel-all",
                          "notification:list-pending", "notification:withdraw"},
                         {}),
      plugin::permission("notification:deny-send", "Denies sending desktop notifications", {},
                         send),
  };
}

}  // namespace ravu::plugins::notification
