#pragma once

#include <memory>
#include <vector>

#include "ravu/core/runtime/plugin.hpp"

// The framework plug-ins the application runs with.
namespace zarno::generated {

// A fresh list of the plug-ins, in the order the framework registers them. Called once by the
// main routine; the list is the caller's.
std::vector<std::unique_ptr<ravu::plugin::Plugin>> plugins();

}  // namespace zarno::generated
