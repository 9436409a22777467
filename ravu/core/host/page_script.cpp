#include "ravu/core/host/page_script.hpp"

#include <format>

#include "platform/src/json/value.hpp"
#include "ravu/core/host/host_error.hpp"
#include "ravu/core/host/lifecycle_prelude.js.hpp"

namespace ravu::host {

Result<std::string> injected_bridge(std::string_view bridge, bool lifecycle,
                                    std::string_view bindings, bool smoke, std::string_view extra) {
  std::string script(bridge);
  if (lifecycle) script += embedded::lifecycle_prelude_js;
  script += '\n';
  script += bindings;
  if (smoke) script += "window.__ravu_smoke = true;";
  if (!extra.empty()) {
    script += '\n';
    script += extra;
  }
  if (auto at = script.find('\0'); at != std::string::npos) {
    return std::unexpected(host_error(
        HostError::nul, Error(std::format("the page script holds a NUL byte at position {}", at))));
  }
  return script;
}

std::string render_command_bindings(const std::vector<CommandBinding>& commands) {
  json::Object table;
  for (const auto& command : commands) {
    json::Object types;
    types["args"] = command.argument_type;
    types["result"] = command.result_type;
    table[command.name] = std::move(types);
  }
  return std::format("window.__ravu_commands = Object.freeze({});\n", json::write(table));
}

}  // namespace ravu::host
