#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/src/error.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/core/runtime/plugin.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/core/security/capability.hpp"
#include "ravu/core/security/security_manager.hpp"

// Completing the runtime before it is shared: the application's commands, the permission
// registry, the plug-ins and the capability set. Runs once, on the thread of the run routine,
// before any window opens.
namespace ravu::runtime {

// A command's argument and result types as the page's command bindings name them.
struct CommandTypeMetadata {
  std::string name;
  std::string argument_type;
  std::string result_type;
};

// What the application's command registration works with.
class AppCommands {
 public:
  explicit AppCommands(Runtime& runtime) : runtime_(runtime) {}

  // Registers the command as Runtime::register_sync does and, on success, records its types.
  std::expected<void, RegisterError> register_sync(std::string name, SyncCommand function,
                                                   std::string argument_type,
                                                   std::string result_type);
  EventEmitter event_emitter() const { return runtime_.event_emitter(); }
  const std::vector<CommandTypeMetadata>& command_types() const { return command_types_; }
  std::vector<CommandTypeMetadata> take_command_types() && { return std::move(command_types_); }

 private:
  Runtime& runtime_;
  std::vector<CommandTypeMetadata> command_types_;
};

// Which step of the assembly failed. The error's text is the inner failure's: "command already
// registered", the capability or registration error's text, or the plug-in's own failure text
// (which the run routine shows after "plugin initialization failed: ").
enum class AssembleError {
  command_registration,
  capability,
  plugin_registration,
  plugin_initialization,
};

struct AssemblyOptions {
  // The embedded capability document.
  std::string capability;
  // Handed to plug-ins; the scope paths of the capability are resolved for it.
  std::string application_id;
  // The application's own commands, registered first.
  std::function<std::expected<void, RegisterError>(AppCommands&)> register_commands;
  // Capabilities limited to other platforms are skipped.
  std::optional<capability::Platform> platform = capability::Platform::linux_os;
};

// What the host keeps of the assembly.
struct Assembled {
  std::vector<CommandTypeMetadata> command_types;
  std::shared_ptr<security::SecurityManager> security;
  // Holds the window lifecycle handlers that the plug-ins registered.
  plugin::InitContext context;
};

// Registers the application's commands, fills the permission registry (built-ins, the given
// descriptors, one permission per application command, then each plug-in's), registers and
// initialises each plug-in in list order, and merges the capability set into a new security
// manager. The first failure ends it; what was registered before stays.
Result<Assembled> assemble_runtime(Runtime& runtime,
                                   std::vector<capability::PermissionDescriptor> descriptors,
                                   std::vector<std::unique_ptr<plugin::Plugin>>& plugins,
                                   AssemblyOptions options);

}  // namespace ravu::runtime
