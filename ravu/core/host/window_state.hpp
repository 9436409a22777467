#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/error.hpp"
#include "ravu/core/runtime/window_host.hpp"

// The remembered size, position and flags of each window, kept in one JSON file below the
// configuration root. The manager knows windows only through their hosts. It has no lock: its
// owner keeps it behind one mutex, and releases that around `snapshot`.
namespace ravu::host {

struct WindowState {
  std::uint32_t width = 0, height = 0;
  std::int32_t x = 0, y = 0;
  bool maximized = false, visible = true, decorated = true, fullscreen = false;

  // The default state means that nothing is remembered.
  bool is_default() const { return *this == WindowState{}; }
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

// Which parts of a state are read and applied.
enum WindowStateFlags : std::uint32_t {
  state_size = 1,
  state_position = 2,
  state_maximized = 4,
  state_visible = 8,
  state_decorations = 16,
  state_fullscreen = 32,
  state_all = 63,
};

// A window whose remembered state is that of another label.
struct WindowStateLabelMap {
  std::string label, target;
};

struct WindowStateOptions {
  std::string namespace_path;  // normally the application identifier
  std::string file_name;       // "window-state.json"
  std::vector<std::string> allowed_labels, denied_labels, skip_initial_labels;
  // Windows that the application shows itself: their state comes back without the visibility.
  std::vector<std::string> shown_by_application;
  std::vector<WindowStateLabelMap> label_map;
  std::function<bool(std::string_view)> filter;
  std::uint32_t flags = state_all;
};

// The manager's directory: the configuration base (XDG_CONFIG_HOME, else HOME/.config) joined
// with the namespace's segments. Fails with "invalid window-state namespace", "window-state
// namespace traverses its config root" or "required environment variable HOME is not set".
Result<std::filesystem::path> config_root(std::string_view namespace_path);

class WindowStateManager {
 public:
  // Loads the state file when it exists; a failure is logged and leaves the manager empty.
  explicit WindowStateManager(WindowStateOptions options);

  // Adds the states of a state file, or none of them when any entry is not an object.
  Result<void> load_from_json(std::string_view bytes);
  bool should_track(std::string_view label) const;
  // The stored state (or the default) of a tracked label, with the requested flags that the
  // manager allows; none for an untracked label.
  std::optional<std::pair<WindowState, std::uint32_t>> tracked_state(std::string_view label,
                                                                     std::uint32_t flags) const;
  bool should_restore_initially(std::string_view label) const;
  bool shown_by_application(std::string_view label) const;
  std::optional<WindowState> get(std::string_view label) const;
  // Stores under the mapped label: in place for a known label, else at the end.
  void put(std::string_view label, const WindowState& state);
  // {"label":{"width":..,"height":..,"x":..,"y":..,"maximized":..,"visible":..,"decorated":..,
  // "fullscreen":..},...} without white space, labels in the order first stored.
  std::string to_json() const;
  // Writes every state through a ".tmp" sibling and a rename.
  Result<void> save() const;

  // Applies the state through the host in the fixed order decorations, size, position (only
  // where a display shows it), maximize, fullscreen, show; false for the default state, which
  // applies nothing.
  static bool restore(runtime::WindowHost& host, const WindowState& state, std::uint32_t flags);
  // The base state with what the flags allow and the host can tell; a minimised or maximised
  // window keeps its base geometry.
  static WindowState snapshot(runtime::WindowHost& host, const WindowState& base,
                              std::uint32_t flags);

 private:
  std::string_view mapped(std::string_view label) const;

  WindowStateOptions options_;
  std::vector<std::pair<std::string, WindowState>> states_;
};

}  // namespace ravu::host
