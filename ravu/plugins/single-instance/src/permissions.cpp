#include "ravu/plugins/single-instance/src/permissions.hpp"

#include "ravu/core/runtime/plugin.hpp"

namespace ravu::plugins::single_instance {

std::vector<capability::PermissionDescriptor> permission_descriptors() {
  return {
      plugin::permission("single-instance:allow-acquire",
                         "Allows acquiring the single-instance lock",
                         {"single-instance:acquire", "single-instance:is-locked"}, {}),
      plugin::permission("single-instance:allow-release",
                         "Allows releasing the single-instance lock", {"single-instance:release"},
                         {}),
      plugin::permission("single-instance:deny-acquire",
                         "Denies acquiring the single-instance lock", {},
                         {"single-instance:acquire"}),
  };
}

}  // namespace ravu::plugins::single_instance
