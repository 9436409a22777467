#pragma once

#include <string>
#include <string_view>

#include "platform/src/error.hpp"

// The script that the host injects at document start into every web view of the application.
namespace ravu::host {

// The page script: the bridge, the lifecycle prelude when asked for, a line break, the command
// bindings, the smoke-run marker when asked for, and a line break and the extra script when there
// is one. Fails with `nul` when the composed text holds a NUL byte. Any thread.
Result<std::string> injected_bridge(std::string_view bridge, bool lifecycle,
                                    std::string_view bindings, bool smoke, std::string_view extra);

}  // namespace ravu::host
