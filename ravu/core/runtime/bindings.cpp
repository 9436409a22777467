#include "ravu/core/runtime/bindings.hpp"

#include <algorithm>
#include <array>

#include "ravu/core/runtime/plugin.hpp"

namespace ravu::bindings {
namespace {

struct Row {
  std::string_view name, arguments, result;
};

// The commands that the framework and its plug-ins may offer, with the type texts of their
// arguments and results. Only whether the arguments are exactly "void" shapes the script.
constexpr std::array<Row, 160> table{
    {{"admob:prepare", "void", "unknown"},
     {"admob:show-privacy-options", "void", "unknown"},
     {"autostart:launched-at-login", "void", "unknown"},
     {"barcode-scanner:scan", "void", "unknown"},
     {"barcode-scanner:is-available", "void", "unknown"},
     {"clipboard:read-text", "void", "unknown"},
     {"cli:get-args", "void", "unknown"},
     {"geolocation:get-position", "void", "unknown"},
     {"geolocation:is-available", "void", "unknown"},
     {"haptics:is-available", "void", "unknown"},
     {"keychain:is-available", "void", "unknown"},
     {"localhost:stop", "void", "unknown"},
     {"localhost:is-running", "void", "unknown"},
     {"nfc:read", "void", "unknown"},
     {"nfc:is-available", "void", "unknown"},
     {"notification:is-permission-granted", "void", "unknown"},
     {"notification:request-permission", "void", "boolean"},
     {"notification:supports-inline-reply", "void", "unknown"},
     {"notification:cancel-all", "void", "unknown"},
     {"notification:list-pending", "void", "unknown"},
     {"notification:get-settings", "void", "unknown"},
     {"ocr:is-available", "void", "unknown"},
     {"ocr:scan", "void", "unknown"},
     {"os:platform", "void", "unknown"},
     {"os:arch", "void", "unknown"},
     {"os:version", "void", "unknown"},
     {"os:hostname", "void", "unknown"},
     {"os:locale", "void", "unknown"},
     {"os:tempdir", "void", "unknown"},
     {"persisted-scope:load", "void", "unknown"},
     {"persisted-scope:clear", "void", "unknown"},
     {"positioner:get-position", "void", "unknown"},
     {"process:pid", "void", "unknown"},
     {"process:cwd", "void", "unknown"},
     {"push:is-supported", "void", "unknown"},
     {"push:is-permission-granted", "void", "unknown"},
     {"push:request-permission", "void", "unknown"},
     {"push:get-token", "void", "unknown"},
     {"push:register", "void", "unknown"},
     {"push:unregister", "void", "unknown"},
     {"single-instance:release", "void", "unknown"},
     {"single-instance:is-locked", "void", "unknown"},
     {"store:keys", "void", "unknown"},
     {"store:values", "void", "unknown"},
     {"store:length", "void", "unknown"},
     {"store:clear", "void", "unknown"},
     {"store:save", "void", "unknown"},
     {"store:load", "void", "unknown"},
     {"stronghold:save", "void", "unknown"},
     {"updater:status", "void", "unknown"},
     {"updater:apply-staged", "void", "unknown"},
     {"updater:apply-and-relaunch", "void", "unknown"},
     {"window-state:filename", "void", "string"},
     {"__window:list", "void", "ReadonlyArray<string>"},
     {"__window:current", "void", "unknown"},
     {"autostart:enable", "Record<string, unknown>", "unknown"},
     {"autostart:disable", "Record<string, unknown>", "unknown"},
     {"autostart:is-enabled", "Record<string, unknown>", "unknown"},
     {"autostart:status", "{ appName: string }",
      "'enabled' | 'requires-approval' | 'not-registered' | 'not-found'"},
     {"biometric:authenticate", "Record<string, unknown>", "unknown"},
     {"biometric:is-available", "Record<string, unknown>", "unknown"},
     {"clipboard:write-text", "Record<string, unknown>", "unknown"},
     {"cli:get-arg", "Record<string, unknown>", "unknown"},
     {"cli:get-matches", "Record<string, unknown>", "unknown"},
     {"deep-link:register", "Record<string, unknown>", "unknown"},
     {"deep-link:unregister", "Record<string, unknown>", "unknown"},
     {"deep-link:is-registered", "Record<string, unknown>", "unknown"},
     {"deep-link:get-initial-url", "Record<string, unknown>", "unknown"},
     {"dialog:open", "Record<string, unknown>", "unknown"},
     {"dialog:save", "Record<string, unknown>", "unknown"},
     {"dialog:message", "Record<string, unknown>", "unknown"},
     {"dialog:ask", "Record<string, unknown>", "unknown"},
     {"dialog:confirm", "Record<string, unknown>", "unknown"},
     {"fs:read_file", "{ path: string }", "unknown"},
     {"fs:read_binary", "{ path: string; maxBytes?: unknown | null }", "unknown"},
     {"fs:write_file", "Record<string, unknown>", "unknown"},
     {"fs:read_dir", "Record<string, unknown>", "unknown"},
     {"fs:mkdir", "Record<string, unknown>", "unknown"},
     {"fs:remove", "Record<string, unknown>", "unknown"},
     {"fs:exists", "Record<string, unknown>", "unknown"},
     {"fs:stat", "Record<string, unknown>", "unknown"},
     {"haptics:vibrate", "Record<string, unknown>", "unknown"},
     {"haptics:impact", "Record<string, unknown>", "unknown"},
     {"haptics:notification", "Record<string, unknown>", "unknown"},
     {"http:request", "Record<string, unknown>", "unknown"},
     {"http:get", "{ url: string; headers?: Record<string, string>; timeoutMs?: number | null }",
      "unknown"},
     {"http:post", "Record<string, unknown>", "unknown"},
     {"http:open-event-stream",
      "{ url: string; headers?: Record<string, string>; onMessage: Channel<unknown> }", "unknown"},
     {"keychain:set", "Record<string, unknown>", "unknown"},
     {"keychain:get", "Record<string, unknown>", "unknown"},
     {"keychain:delete", "Record<string, unknown>", "unknown"},
     {"localhost:start", "Record<string, unknown>", "unknown"},
     {"log:trace", "Record<string, unknown>", "unknown"},
     {"log:debug", "Record<string, unknown>", "unknown"},
     {"log:info", "Record<string, unknown>", "unknown"},
     {"log:warn", "Record<string, unknown>", "unknown"},
     {"log:error", "Record<string, unknown>", "unknown"},
     {"log:set-level", "Record<string, unknown>", "unknown"},
     {"nfc:write", "Record<string, unknown>", "unknown"},
     {"notification:send", "Record<string, unknown>", "unknown"},
     {"notification:send-with-actions", "Record<string, unknown>", "unknown"},
     {"notification:withdraw", "{ id: string }", "void"},
     {"notification:schedule", "Record<string, unknown>", "unknown"},
     {"notification:cancel", "Record<string, unknown>", "unknown"},
     {"opener:open", "Record<string, unknown>", "unknown"},
     {"opener:reveal", "Record<string, unknown>", "unknown"},
     {"persisted-scope:save", "Record<string, unknown>", "unknown"},
     {"persisted-scope:add", "Record<string, unknown>", "unknown"},
     {"persisted-scope:remove", "Record<string, unknown>", "unknown"},
     {"positioner:move-to", "Record<string, unknown>", "unknown"},
     {"process:env", "Record<string, unknown>", "unknown"},
     {"push:complete", "Record<string, unknown>", "unknown"},
     {"shell:execute", "Record<string, unknown>", "unknown"},
     {"shell:spawn", "Record<string, unknown>", "unknown"},
     {"shell:kill", "Record<string, unknown>", "unknown"},
     {"shell:read-stdout", "Record<string, unknown>", "unknown"},
     {"shell:write-stdin", "Record<string, unknown>", "unknown"},
     {"shell:close-stdin", "Record<string, unknown>", "unknown"},
     {"shell:reveal_path", "Record<string, unknown>", "unknown"},
     {"shell:move_dir", "Record<string, unknown>", "unknown"},
     {"single-instance:acquire", "Record<string, unknown>", "unknown"},
     {"sql:open", "Record<string, unknown>", "unknown"},
     {"sql:execute", "Record<string, unknown>", "unknown"},
     {"sql:query", "Record<string, unknown>", "unknown"},
     {"sql:close", "Record<string, unknown>", "unknown"},
     {"store:get", "Record<string, unknown>", "unknown"},
     {"store:set", "Record<string, unknown>", "unknown"},
     {"store:delete", "Record<string, unknown>", "unknown"},
     {"store:has", "Record<string, unknown>", "unknown"},
     {"stronghold:init", "Record<string, unknown>", "unknown"},
     {"stronghold:get", "Record<string, unknown>", "unknown"},
     {"stronghold:set", "Record<string, unknown>", "unknown"},
     {"stronghold:delete", "Record<string, unknown>", "unknown"},
     {"stronghold:has", "Record<string, unknown>", "unknown"},
     {"updater:check", "Record<string, unknown>", "unknown"},
     {"updater:download", "Record<string, unknown>", "unknown"},
     {"updater:install", "Record<string, unknown>", "unknown"},
     {"updater:stage", "Record<string, unknown>", "unknown"},
     {"upload:file", "Record<string, unknown>", "unknown"},
     {"upload:data", "Record<string, unknown>", "unknown"},
     {"web-authentication:start", "Record<string, unknown>", "unknown"},
     {"websocket:connect", "Record<string, unknown>", "unknown"},
     {"websocket:send", "Record<string, unknown>", "unknown"},
     {"websocket:close", "Record<string, unknown>", "unknown"},
     {"websocket:is-connected", "Record<string, unknown>", "unknown"},
     {"window-state:save", "Record<string, unknown>", "unknown"},
     {"window-state:restore", "{ label: string; flags?: number }", "void"},
     {"window-state:restore-current", "Record<string, unknown>", "unknown"},
     {"event:listen", "{ event: string }", "number"},
     {"event:unlisten", "{ id: number }", "boolean"},
     {"event:emit",
      "{ event: string; target?: string | null; windowLabel?: string | null; payload?: unknown }",
      "number"},
     {"__window:show", "Record<string, unknown>", "unknown"},
     {"__window:hide", "Record<string, unknown>", "unknown"},
     {"__window:open_devtools", "Record<string, unknown>", "unknown"},
     {"__window:close_devtools", "Record<string, unknown>", "unknown"},
     {"__window:toggle_devtools", "Record<string, unknown>", "unknown"},
     {"__window:set_theme", "{ label?: string | null; theme: string }",
      "\"system\" | \"light\" | \"dark\""},
     {"__window:get_theme", "Record<string, unknown>", "unknown"},
     {"__window:set_menu_visible", "Record<string, unknown>", "unknown"},
     {"__window:is_menu_visible", "Record<string, unknown>", "unknown"}}};

constexpr std::string_view unknown = "unknown";

constexpr std::string_view header =
    "// Auto-generated by Ravu runtime command bindings\n"
    "// Do not edit manually.\n"
    "\n"
    "(function(global) {\n"
    "  async function invoke(cmd, params) {\n"
    "    if (!global.__ravu || typeof global.__ravu.invoke !== 'function') {\n"
    "      throw new Error('Ravu bridge unavailable');\n"
    "    }\n"
    "    return global.__ravu.invoke(cmd, params);\n"
    "  }\n"
    "\n"
    "  const bindings = {\n";

constexpr std::string_view footer =
    "  };\n"
    "\n"
    "  global.RavuCommands = Object.freeze(bindings);\n"
    "})(window);\n";

}  // namespace

std::optional<std::pair<std::string_view, std::string_view>> command_types(std::string_view name) {
  auto row = std::ranges::find(table, name, &Row::name);
  if (row == table.end()) return std::nullopt;
  return std::pair{row->arguments, row->result};
}

std::string function_name(std::string_view command) {
  std::string name;
  bool raise = false;
  for (char c : command) {
    if (c == '-' || c == ':' || c == '_') {
      raise = true;
      continue;
    }
    name.push_back(raise && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    raise = false;
  }
  return name;
}

std::string render_browser(const std::vector<runtime::CommandTypeMetadata>& commands) {
  std::string script(header);
  for (const auto& command : commands) {
    auto function = function_name(command.name);
    if (command.argument_type == "void") {
      script += "    async " + function + "() {\n";
      script += "      return invoke('" + command.name + "');\n";
    } else {
      script += "    async " + function + "(params) {\n";
      script += "      return invoke('" + command.name + "', params);\n";
    }
    script += "    },\n";
  }
  script += footer;
  return script;
}

std::vector<runtime::CommandTypeMetadata> registered_command_types(
    const std::vector<std::string_view>& registered,
    const std::vector<std::unique_ptr<plugin::Plugin>>& plugins,
    const std::vector<runtime::CommandTypeMetadata>& extra) {
  std::vector<runtime::CommandTypeMetadata> commands;
  auto add = [&](std::string_view name, std::optional<std::string_view> arguments,
                 std::optional<std::string_view> result) {
    commands.push_back({.name = std::string(name),
                        .argument_type = std::string(arguments.value_or(unknown)),
                        .result_type = std::string(result.value_or(unknown))});
  };
  for (auto name : registered) {
    auto known = command_types(name);
    add(name, known ? std::optional(known->first) : std::nullopt,
        known ? std::optional(known->second) : std::nullopt);
  }
  for (const auto& plugin : plugins) {
    for (const auto& command : plugin->commands()) {
      add(command.name, command.argument_type, command.result_type);
    }
    for (const auto& command : plugin->async_commands()) {
      add(command.name, command.argument_type, command.result_type);
    }
  }
  std::ranges::copy(extra, std::back_inserter(commands));
  return commands;
}

std::string render_registered_browser(const std::vector<std::string_view>& registered,
                                      const std::vector<std::unique_ptr<plugin::Plugin>>& plugins,
                                      const std::vector<runtime::CommandTypeMetadata>& extra) {
  return render_browser(registered_command_types(registered, plugins, extra));
}

}  // namespace ravu::bindings
