#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/async/task.hpp"
#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/events.hpp"
#include "ravu/core/runtime/runtime.hpp"
#include "ravu/core/runtime/window_host.hpp"
#include "ravu/core/security/capability.hpp"

// Plug-ins: units of optional framework functionality that bring commands, the permissions that
// guard them, and hooks into the life of windows and of the process.
namespace ravu::plugin {

using runtime::CommandResult;

// The framework's version, which every plug-in of this program reports.
inline constexpr std::string_view framework_version = "0.8.0-rc.94";

// A synchronous plug-in command. The type texts are those of the page's command bindings.
struct CommandDescriptor {
  std::string_view name;
  CommandResult (*handler)(const json::Value& arguments) = nullptr;
  std::optional<std::string_view> required_permission;
  std::optional<std::string_view> argument_type;
  std::optional<std::string_view> result_type;
};

// An asynchronous plug-in command; its handler may be called from any worker thread.
struct AsyncCommandDescriptor {
  std::string_view name;
  runtime::CommandHandler handler;
  std::optional<std::string_view> required_permission;
  std::optional<std::string_view> argument_type;
  std::optional<std::string_view> result_type;
};

// Per-window hooks that a plug-in registers while it initialises. Called on the thread of the host
// callback (the GTK main thread, or the shutting-down thread), so implementations must tolerate
// any thread.
class WindowLifecycle {
 public:
  virtual ~WindowLifecycle() = default;

  // Asked while a start-up window is created; true takes over showing it.
  virtual bool should_delay_initial_show(std::string_view label) = 0;
  // Once per created window, after every plug-in's on_window_created.
  virtual void apply_initial(std::string_view label, std::shared_ptr<runtime::WindowHost> host,
                             bool native_view) = 0;
  // On moves, resizes, close requests and destruction, and for each open window at shutdown.
  virtual void on_geometry(std::string_view label, std::shared_ptr<runtime::WindowHost> host) = 0;
  // Once at shutdown, after this handler's on_geometry calls.
  virtual void save() = 0;
};

// What a plug-in gets when it initialises. One context serves every plug-in in turn, on the
// assembling thread; the host then takes the registered lifecycle handlers out of it.
class InitContext {
 public:
  InitContext(std::string application_id, runtime::EventEmitter emitter);

  // May be empty; a plug-in that needs it reports its own failure.
  const std::string& application_id() const { return application_id_; }
  runtime::EventEmitter event_emitter() const { return emitter_; }
  void register_window_lifecycle(std::shared_ptr<WindowLifecycle> handler);
  // The handlers in registration order.
  std::vector<std::shared_ptr<WindowLifecycle>> into_window_lifecycles() &&;

 private:
  std::string application_id_;
  runtime::EventEmitter emitter_;
  std::vector<std::shared_ptr<WindowLifecycle>> lifecycles_;
};

// The interface every plug-in implements. The host owns one object per plug-in for the life of the
// process: it registers and initialises them in list order, calls their window and event hooks on
// the GTK main thread, and tears them down in reverse order at shutdown.
class Plugin {
 public:
  virtual ~Plugin() = default;

  // Fixed for the plug-in's life: one or more ASCII letters, digits, "-", "." and "_".
  virtual std::string_view name() const = 0;
  virtual std::string_view version() const = 0;
  // The same table each time.
  virtual std::span<const CommandDescriptor> commands() const { return {}; }
  virtual std::vector<AsyncCommandDescriptor> async_commands() const { return {}; }
  virtual std::vector<capability::PermissionDescriptor> permissions() const { return {}; }
  // Right after the plug-in's own registration; a failure text ends the start-up.
  virtual std::expected<void, std::string> initialize(InitContext& context);
  // Once a window exists, before its first page load or native view.
  virtual void on_window_created(std::string_view label);
  // Native window events of open windows and sidecar service events; the payload is JSON text,
  // empty when there was none.
  virtual void on_event(std::string_view event, std::string_view payload);
  // Once at shutdown, after the runtime has wound down its requests.
  virtual void teardown();
};

// How a plug-in was refused. The error's text is the one the host reports.
enum class RegistrationError {
  invalid_plugin_name,
  invalid_command_name,
  validation,
  unknown_required_permission,
  required_permission_does_not_grant_command,
  permission,
  command,
};

// Validates the plug-in (its name, its permissions' identifiers and patterns, its commands'
// names and required permissions) before anything is registered, then adds its permissions to
// the registry and its commands to the runtime. Called on the assembling thread.
Result<void> register_plugin(runtime::Runtime& runtime, capability::PermissionRegistry& registry,
                             Plugin& plugin);

// A descriptor built from owned copies of the four parts.
capability::PermissionDescriptor permission(std::string_view identifier,
                                            std::string_view description,
                                            std::vector<std::string> allowed,
                                            std::vector<std::string> denied);

// The string under `key` of the arguments object, or `error` when the arguments are not an
// object, lack the key or hold something else under it.
std::expected<std::string_view, std::string> required_string(const json::Value& arguments,
                                                             std::string_view key,
                                                             std::string_view error);

// An asynchronous command that answers at once with the function's result, computed on its first
// run; it never waits.
AsyncCommandDescriptor sync_command(std::string_view name,
                                    std::optional<std::string_view> permission,
                                    std::function<CommandResult(const json::Value&)> function);

// The same for a function that also gets the plug-in's shared state; the handler keeps a reference
// to it.
template <class State, class F>
AsyncCommandDescriptor state_command(std::string_view name,
                                     std::optional<std::string_view> permission,
                                     std::shared_ptr<State> state, F function) {
  return sync_command(name, permission,
                      [state = std::move(state), function = std::move(function)](
                          const json::Value& arguments) { return function(*state, arguments); });
}

// An asynchronous command from a stateless asynchronous function of the arguments. Its type texts,
// as every helper's here, are the framework's for that name (none for a name it does not know).
AsyncCommandDescriptor async_command(std::string_view name,
                                     std::optional<std::string_view> permission,
                                     runtime::CommandFunction function);

// A command function for a function that blocks (on a child process, a dialog, the file system):
// each call runs it on the blocking pool through runtime::blocking_in_request, so that it holds
// no worker while it waits and still reads the request's context.
runtime::CommandFunction on_blocking_pool(
    std::function<CommandResult(const json::Value&)> function);

// An asynchronous command whose function blocks, run as `on_blocking_pool` runs it.
AsyncCommandDescriptor blocking_command(std::string_view name,
                                        std::optional<std::string_view> permission,
                                        std::function<CommandResult(const json::Value&)> function);

}  // namespace ravu::plugin
