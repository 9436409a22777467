#pragma once

#include "platform/src/error.hpp"
#include "ravu/core/runtime/plugin.hpp"

namespace ravu::plugins::testing {

// Registers the plug-in with a fresh command runtime and permission registry, as the framework
// does at start-up: its names, permissions and the permission of each command must pass.
Result<void> register_alone(plugin::Plugin& plugin);

}  // namespace ravu::plugins::testing
