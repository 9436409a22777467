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
// When the loop ends it saves window state, removes the windows and winds the runtimes down within
// fixed limits (3 s for the requests in flight, 1 s for the delivery task, 2 s for the workers),
// then logs "clean shutdown" (target "ravu"). Called once per process; a second call fails with
// `already_running` at the latest when it would install its host record.
Result<void> run(RunOptions options, std::shared_ptr<NativePlatform> platform);

// The arguments that reach the platform: the program path, then each argument that is a URL
// (a scheme of a letter followed by letters, digits, "+", "-" or "."; a one-letter scheme needs
// "//" after its colon), in order.
std::vector<std::string> launch_arguments(std::span<const std::string> process_arguments);

}  // namespace ravu::host
