#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/value.hpp"
#include "ravu/core/host/window_state.hpp"
#include "ravu/core/runtime/plugin.hpp"

// The plug-in "window-state": windows come back where the user left them. It applies each tracked
// window's stored state when the window is created, refreshes it in memory on every move, resize,
// close request and destruction, and writes the store at shutdown and on "window-state:save". The
// store and the window operations are the host's; this is the policy around them.
namespace ravu::plugins::window_state {

// How the plug-in is built. Every label test works on the storage key, the label after the maps.
struct Options {
  std::string file_name = "window-state.json";
  std::vector<std::string> allowlist;  // empty tracks every label
  std::vector<std::string> denylist;
  std::vector<std::string> skip_initial_state;
  // Windows that the application shows itself, once they hold what they are for: they get their
  // size and place back at creation, but no remembered visibility shows them.
  std::vector<std::string> shown_by_application;
  std::vector<host::WindowStateLabelMap> label_maps;
  std::function<bool(std::string_view)> track_filter;
  std::uint32_t flags = host::state_all;
};

class State;

// The "flags" of a command's arguments: 63 for null arguments or a missing or null member, an
// unsigned 32-bit number masked to the six state bits, else `invalid` as the error.
std::expected<std::uint32_t, std::string> command_flags(const json::Value& arguments,
                                                        std::string_view invalid);

// The name of the kind of a failed write, as the save command reports it ("FileNotFound",
// "AccessDenied", ..., "InputOutput").
std::string_view save_failure_kind(const Error& error);

// Keeps this process from writing the store when it shuts down. A launch that has handed itself
// over to the running instance of the application leaves at once; the state it would write is
// only what it read at its start, and would overwrite what the running instance keeps. Any thread.
void skip_save_at_exit();

class WindowStatePlugin : public plugin::Plugin {
 public:
  explicit WindowStatePlugin(Options options = {});

  std::string_view name() const override { return "window-state"; }
  std::string_view version() const override { return plugin::framework_version; }
  std::vector<plugin::AsyncCommandDescriptor> async_commands() const override;
  std::vector<capability::PermissionDescriptor> permissions() const override;
  // Loads the store of the application and registers the window hooks; fails without an
  // application identifier.
  std::expected<void, std::string> initialize(plugin::InitContext& context) override;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace ravu::plugins::window_state
