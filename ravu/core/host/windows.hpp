#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "ravu/core/config/window.hpp"
#include "ravu/core/host/host.hpp"

// The windows of the application: records made from window entries, their native windows, and
// their opening, showing and removal at run time.
namespace ravu::host {

inline constexpr std::string_view splash_label = "__splash__";

// The first URL of a window entry: the packaged page without a development URL; with one, the
// entry's page below the development URL (http and other scheme URLs are kept as they are).
std::string initial_url(std::string_view url, std::optional<std::string_view> development_url);

// Whether a page at the URL belongs to the application: any "ravu://app/" URL, or a URL under the
// development URL (same scheme, host in any case, port and a path at or below its path).
bool allowed_app_or_dev_url(std::string_view url, std::optional<std::string_view> development_url);

// A new record for the entry, registered with the runtime under its label, without a native
// window yet. Fails with `config`, `window_dimension` or `nul`.
Result<WindowRef> window_record(runtime::Runtime& runtime, NativePlatform& platform,
                                const config::WindowConfig& entry,
                                std::optional<std::string_view> development_url,
                                bool opened_at_runtime);

struct StartupWindows {
  std::vector<WindowRef> records;
  std::vector<std::string> splash_hidden_labels;
};

// The records of the start-up windows: the splash first when one is given (the visible windows
// then start hidden), then each entry that is created at start-up, in order.
Result<StartupWindows> startup_windows(runtime::Runtime& runtime, NativePlatform& platform,
                                       const std::optional<SplashOptions>& splash,
                                       std::vector<config::WindowConfig>& windows,
                                       std::optional<std::string_view> development_url);

// Creates the native windows of the records that have none, in order, until one is deferred to
// the application's activation. Main thread.
Result<void> create_windows(Host& host);
// Completes a window whose native window now exists: settings, hooks, then its page or view.
// Main thread.
Result<void> finish_window_creation(Host& host, const WindowRef& window, std::int32_t id);

// Records and creates a window at run time. Main thread.
Result<void> open_window(Host& host, const config::WindowConfig& entry);
// `open_window` on the main thread, from any thread; `not_running` without a host or when the
// main thread did not run it.
Result<void> create_window(config::WindowConfig entry);
// Any thread; `not_running` before the host is installed. Showing an unknown label fails with
// `window_not_found`; focusing or closing one succeeds.
Result<void> show_window(std::string_view label);
Result<void> focus_window(std::string_view label);
Result<void> close_window(std::string_view label);

// Takes the window out of the list and the runtime, telling listeners it is gone; with `close`
// the geometry hooks run first and the native window is closed. False when no window has the
// label.
bool remove_window(Host& host, std::string_view label, bool close);

// Shows the windows that the splash hid, once.
void show_splash_hidden_windows(Host& host);
// Hands every window's geometry to the lifecycle hooks, then has each hook save.
void save_window_state(Host& host);

}  // namespace ravu::host
