#pragma once

#include <vector>

#include "ravu/core/security/capability.hpp"

// The permissions of the desktop-notification plug-in. Any thread may call this.
namespace ravu::plugins::notification {

// "notification:allow-send", "notification:allow-permission", "notification:allow-schedule",
// "notification:allow-manage" and "notification:deny-send", in this order.
std::vector<capability::PermissionDescriptor> permission_descriptors();

}  // namespace ravu::plugins::notification
