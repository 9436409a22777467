#pragma once

#include <cstdint>
#include <string_view>

// The host bridge's lines on standard error: background failures ("ravu: ...") and start-up
// timing. Any thread; each line is written whole.
namespace ravu::host {

// Writes the text and a line feed to standard error.
void print_line(std::string_view text);

// Milliseconds since the Unix epoch on the wall clock; 0 before the epoch.
std::int64_t unix_ms();

// "startup timing event=<kind><phase> label=<label> bridge_id=<id> timestamp_ms=<now>", with
// the kind "webview" or "native-view" and the phase "-init-start" or "-init-end".
void print_window_timing(bool native_view, std::string_view phase, std::string_view label,
                         std::int32_t id);

}  // namespace ravu::host
