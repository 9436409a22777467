#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"

// Whether the sign-in provider answers at all, before the browser is sent to it.
namespace zarno::session {

// The host and port a provider's base address is reached at: its authority (what follows "://"
// up to the first "/"), as it stands when it ends in a port, else with port 80 for "http" (in
// any letter case) and 443 for anything else. Pure.
std::string provider_authority(std::string_view provider);

// True when a TCP connection to the provider's authority opens within `limit`; the connection is
// closed at once. Runs on the blocking pool; the name is resolved by the system.
async::Task<bool> provider_reachable(std::string provider, std::chrono::milliseconds limit);

// Whether a proxy is configured (HTTP_PROXY, HTTPS_PROXY, http_proxy or https_proxy present, even
// empty), in which case the provider cannot be tried directly.
bool behind_proxy();

}  // namespace zarno::session
