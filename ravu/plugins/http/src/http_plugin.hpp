#pragma once

#include <string_view>
#include <vector>

#include "ravu/core/runtime/plugin.hpp"

namespace ravu::plugins::http {

// The plug-in "http": the request commands "http:get", "http:post" and "http:request", and
// "http:open-event-stream", each guarded by its permission, all of whose requests are admitted by
// the caller's scopes of kind "http". It keeps no state of its own.
class HttpPlugin : public plugin::Plugin {
 public:
  std::string_view name() const override { return "http"; }
  std::string_view version() const override { return plugin::framework_version; }
  std::vector<plugin::AsyncCommandDescriptor> async_commands() const override;
  std::vector<capability::PermissionDescriptor> permissions() const override;
};

}  // namespace ravu::plugins::http
