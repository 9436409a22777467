#pragma once

#include <vector>

#include "ravu/core/security/capability.hpp"

// The permissions of the single-instance plug-in. Any thread may call this.
namespace ravu::plugins::single_instance {

// "single-instance:allow-acquire", "single-instance:allow-release" and
// "single-instance:deny-acquire", in this order.
std::vector<capability::PermissionDescriptor> permission_descriptors();

}  // namespace ravu::plugins::single_instance
