#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ravu/core/runtime/plugin.hpp"
#include "ravu/plugins/notification/src/options.hpp"

// The plug-in "notification": desktop notifications now or later, their withdrawal, and fixed
// permission answers. Delivery goes through the native host (see host.hpp); a click comes back as
// the event "notification:interaction" with the payload prepared here.
namespace ravu::plugins::notification {

class Scheduler;

// How one delivery ended.
enum class Outcome { delivered, failed, unsupported_platform, reply_unsupported };

// Hands the options to the host, one delivery or withdrawal at a time in the process. Blocks its
// thread until the host answered; never call it on the GTK main thread.
Outcome platform_send(const NotificationOptions& options);

// Cheap to copy: clones share the scheduler and the categories.
class NotificationPlugin : public plugin::Plugin {
 public:
  explicit NotificationPlugin(std::vector<NotificationCategory> categories = {});

  std::string_view name() const override { return "notification"; }
  std::string_view version() const override { return plugin::framework_version; }
  std::vector<plugin::AsyncCommandDescriptor> async_commands() const override;
  std::vector<capability::PermissionDescriptor> permissions() const override;
  // Checks the declared categories.
  std::expected<void, std::string> initialize(plugin::InitContext& context) override;
  // Cancels and joins every scheduled notification.
  void teardown() override;

  // Validates the options and shows them at once: success or one message text. Blocks like
  // `platform_send`, so callers use a blocking worker.
  std::expected<void, std::string> send(NotificationOptions options) const;

 private:
  std::shared_ptr<Scheduler> scheduler_;
  std::shared_ptr<const std::vector<NotificationCategory>> categories_;
};

}  // namespace ravu::plugins::notification
