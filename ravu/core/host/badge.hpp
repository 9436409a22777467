#pragma once

#include "ravu/core/host/platform.hpp"
#include "ravu/core/runtime/runtime.hpp"

// The launcher badge command "__app:set_badge".
namespace ravu::host {

// The command's body: {"value": a count from 0 to 2^53 - 1, null or ""} sets or clears the count
// on the application's launcher entry through the platform (status 1 without one). Answers null,
// or the text of the refusal or of the platform's failure. Any worker thread; the platform call
// waits for the main thread.
runtime::CommandResult set_badge(const json::Value& arguments, NativePlatform* platform);

}  // namespace ravu::host
