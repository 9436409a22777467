#pragma once

#include "ravu/core/runtime/services.hpp"

namespace ravu::host {

// The process's sidecar services, created empty on first use. Their events go to every plug-in's

services::ServiceManager& process_services();

}  // namespace ravu::host
