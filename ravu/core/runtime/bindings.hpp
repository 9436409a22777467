#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ravu/core/runtime/assembly.hpp"

namespace ravu::plugin {
class Plugin;
}

// The page's command bindings: one asynchronous function per known command, named after it and
// gathered in the frozen object `RavuCommands`, each calling the bridge's invoke. Also the table of
// the argument and result types of the commands the framework knows, written in the front end's
// type notation. Pure; any thread.
namespace ravu::bindings {

// The argument and result type texts of a known command.
std::optional<std::pair<std::string_view, std::string_view>> command_types(std::string_view name);

// The function that stands for the command: separators ("-", ":", "_") dropped and the letter after
// each raised ("fs:read_file" is fsReadFile, "__window:list" is WindowList).
std::string function_name(std::string_view command);

// The bindings script of the commands, in order; a command whose argument type is exactly "void"
// takes no parameters.
std::string render_browser(const std::vector<runtime::CommandTypeMetadata>& commands);

// The commands of the page in order: the registered names with their types from the table
// ("unknown" without a row), each plug-in's synchronous then asynchronous commands with their
// descriptors' types ("unknown" for a type not given), then the extra entries.
std::vector<runtime::CommandTypeMetadata> registered_command_types(
    const std::vector<std::string_view>& registered,
    const std::vector<std::unique_ptr<plugin::Plugin>>& plugins,
    const std::vector<runtime::CommandTypeMetadata>& extra);

// The bindings script of those commands.
std::string render_registered_browser(const std::vector<std::string_view>& registered,
                                      const std::vector<std::unique_ptr<plugin::Plugin>>& plugins,
                                      const std::vector<runtime::CommandTypeMetadata>& extra);

}  // namespace ravu::bindings
