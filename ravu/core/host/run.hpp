#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/src/error.hpp"
#include "ravu/core/host/host.hpp"
#include "ravu/core/host/platform.hpp"

// The framework's main: start-up, the native main loop, shut-down.
namespace ravu::host {

// Builds the framework's runtimes, registers the built-in commands, assembles the permissions,
// capabilities and plug-ins, registers the views, installs the host record, creates the start-up
// windows and runs the platform's main loop on the calling thread, which becomes the main thread.
// It logs the start as "startup timing" (event "app-process-start" with the wall-clock time) and
// starts the application's services before it loads the platform's application. When the loop
// ends it saves window state, removes the windows, stops the services, then resets the channels,
// removes the tray icon and winds the runtimes down within fixed limits (3 s for the requests in
// flight, 1 s for the delivery task), tears the plug-ins down in reverse order and gives the
// workers 2 s, then logs "clean shutdown" (target "ravu"). When the requests outlast their 3 s it
// warns "shutdown timed out with in-flight tasks; exiting anyway" and goes on as above. A start-up
// that fails once the host record is installed releases the windows recorded so far and stops the
// services that started. Called once per process; a second call fails with `already_running` at
// the latest when it would install its host record.
Result<void> run(RunOptions options, std::shared_ptr<NativePlatform> platform);

// Stops every service of the application, for good; any thread.
void stop_all_managed_processes();

// The arguments that reach the platform: the program path, then each argument that is a URL
// (a scheme of a letter followed by letters, digits, "+", "-" or "."; a one-letter scheme needs
// "//" after its colon), in order.
std::vector<std::string> launch_arguments(std::span<const std::string> process_arguments);

}  // namespace ravu::host
