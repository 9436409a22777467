#pragma once

#include <cstdint>
#include <string_view>

// The host's start-up timing, written to the log at its debug level. Any thread.
namespace ravu::host {

// Milliseconds since the Unix epoch on the wall clock; 0 before the epoch.
std::int64_t unix_ms();

// Logs "startup timing" with event=<kind><phase> label=<label> bridge_id=<id> timestamp_ms=<now>,
// the kind being "webview" or "native-view" and the phase "-init-start" or "-init-end"; at the info
// level, so that every log can time the start-up.
void log_window_timing(bool native_view, std::string_view phase, std::string_view label,
                       std::int32_t id);

}  // namespace ravu::host
