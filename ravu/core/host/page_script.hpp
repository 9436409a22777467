#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"

// The script that the host injects at document start into every web view of the application.
namespace ravu::host {

// The page script: the bridge, the lifecycle prelude when asked for, a line break, the command
// bindings, the smoke-run marker when asked for, and a line break and the extra script when there
// is one. Fails with `nul` when the composed text holds a NUL byte. Any thread.
Result<std::string> injected_bridge(std::string_view bridge, bool lifecycle,
                                    std::string_view bindings, bool smoke, std::string_view extra);

// The command bindings: the page's table of the commands it may name, with their argument and
// result types. Any thread.
struct CommandBinding {
  std::string name, argument_type, result_type;
};
std::string render_command_bindings(const std::vector<CommandBinding>& commands);

}  // namespace ravu::host
