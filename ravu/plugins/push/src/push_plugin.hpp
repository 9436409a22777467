#pragma once

#include <string_view>
#include <vector>

#include "ravu/core/runtime/plugin.hpp"

namespace ravu::plugins::push {

// The plug-in "push". This platform has no push service, so every command answers at once with a
// fixed value ("push:is-supported", "push:is-permission-granted" and "push:request-permission"
// false, "push:get-token" null) or a fixed failure ("push:register", "push:unregister",
// "push:complete"), whatever its arguments. It keeps no state and emits no events.
class PushPlugin : public plugin::Plugin {
 public:
  std::string_view name() const override { return "push"; }
  std::string_view version() const override { return plugin::framework_version; }
  std::vector<plugin::AsyncCommandDescriptor> async_commands() const override;
  std::vector<capability::PermissionDescriptor> permissions() const override;
};

}  // namespace ravu::plugins::push
