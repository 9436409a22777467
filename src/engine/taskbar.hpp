#pragma once

#include <expected>

#include "platform/src/json/value.hpp"
#include "ravu/core/runtime/assembly.hpp"
#include "ravu/core/runtime/events.hpp"

// The ways back to the main window and out of the application while it stays alive with no
// window open: reopening the main window, the `zarno_minimize` command that lets a window step
// aside instead of closing, and the lifecycle listeners that reopen and quit.
namespace zarno::taskbar {

// The address that, opened while the application runs, quits it.
inline constexpr std::string_view quit_url = "com.zarno:/quit";

// Brings the main window back: creates it from the embedded configuration or, when it is still
// open, focuses it. Never fails to its caller: problems are printed to standard error. Any
// thread; the window work is carried to the main thread and waited for.
void reopen();

// Whether an open-url payload asks to quit: its "url" is a string equal to `quit_url`, byte for
// byte. Pure.
bool asks_to_quit(const json::Value& payload);

// `zarno_minimize`: minimises the calling window when its host can be minimised, else hides it;
// fails with "zarno_minimize: no calling window" outside a window's command. Framework worker.
std::expected<json::Value, std::string> minimize_command(const json::Value& arguments);

// Registers `zarno_minimize` with its type texts.
std::expected<void, ravu::runtime::RegisterError> register_minimize(
    ravu::runtime::AppCommands& commands);

// Listens on the emitter's bus for "lifecycle:reopen" (reopens the main window) and
// "lifecycle:open-url" (quits on `quit_url` by the road of `quitting::quit`). A quit asked for
// before `instance_known` waits for it: the launch's own address arrives as early as the
// running instance's, and a launch that quits before it has handed its address over loses it.
void listen(ravu::runtime::EventEmitter& emitter);

// Says whether this process is the one that runs (it holds the single-instance lock, or runs
// without one); a quit that waited is carried out here only when it is. One that does not run
// leaves the data to the one that does: its engine's stop does not checkpoint. Any thread.
void instance_known(bool runs_here);

}  // namespace zarno::taskbar
