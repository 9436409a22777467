#include "ravu/plugins/testing/support/registration.hpp"

#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/core/security/capability.hpp"

namespace ravu::plugins::testing {

Result<void> register_alone(plugin::Plugin& plugin) {
  platform::async::Runtime executor({.name = "registration", .threads = 0});
  auto [sender, receiver] = platform::async::queue::unbounded<runtime::HostDelivery>();
  runtime::Runtime commands(runtime::RuntimeLimits{}, runtime::DeliverySender(std::move(sender)),
                            executor);
  capability::PermissionRegistry registry;
  return plugin::register_plugin(commands, registry, plugin);
}

}  // namespace ravu::plugins::testing
