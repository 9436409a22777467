#pragma once

#include <expected>
#include <optional>
#include <span>
#include <string>

#include "platform/src/error.hpp"
#include "ravu/core/config/bundle.hpp"
#include "ravu/core/config/sections.hpp"
#include "ravu/core/config/window.hpp"
#include "ravu/core/runtime/assembly.hpp"
#include "ravu/core/ui/view.hpp"

// The application's main routine and the registrations it hands the framework.
namespace zarno {

// Why the start-up gave up before the framework ran, besides the errors of the steps it calls.
enum class StartError { invalid_data };

// Runs the application: parses the embedded configuration, builds the plug-ins, takes the
// bundle's PNG icon as the application's icon, checks the windows, starts the mail engine on the
// data root, runs the framework until the application quits and then stops the engine, whatever the
// framework's outcome. Fails before any window exists when a step before the framework fails;
// otherwise gives the framework's result. Called once, on the thread that becomes the GTK main
// thread.
Result<void> main();

// Succeeds when the list is not empty and its first window is labelled "main"; otherwise fails
// with "embedded window does not match config". Pure.
Result<void> check_windows(std::span<const ravu::config::WindowConfig> windows);

// The bundle's PNG icon as a file that the windows can read: the image the program carries under
// the configured name, in a memory file of the process. None when the bundle names no PNG icon, or
// one that the program does not carry (which is logged).
std::optional<std::string> icon_file(const ravu::config::BundleConfig& bundle);

// The configured crash settings, with the build's crash endpoint and ingest key in place of a
// missing or empty one; without either crash reporting stays off. Pure.
ravu::config::CrashConfig crash_settings(ravu::config::CrashConfig configured,
                                         std::string_view endpoint, std::string_view key);

// The application commands and the lifecycle listeners: fills the process's event emitter slot,
// listens for reopen and quit, then registers `zarno_minimize` and the engine's commands. Ends at
// the first refused registration. Called by the framework while it starts.
std::expected<void, ravu::runtime::RegisterError> register_commands(
    ravu::runtime::AppCommands& commands);

}  // namespace zarno

namespace zarno::app {

// Registers the native views of the application's windows with the framework's view registry,
// each over the process's application state; ends at the first failure. Called by the framework
// while it starts, after the engine runs.
std::expected<void, ravu::ui::ViewError> register_views(ravu::ui::Views& views);

}  // namespace zarno::app
