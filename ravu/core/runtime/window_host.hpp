#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ravu::config {
struct WindowConfig;
}
namespace ravu::process {
class Child;
}

// The native operations of one window, as framework code sees them. The host of the platform
// implements it; the command runtime keeps one shared host per open window.
namespace ravu::runtime {

// The theme values that cross the interface.
enum class Theme : std::uint8_t { system = 0, light = 1, dark = 2 };

// One native window. Shared by everything that holds it (the window table, request tasks,
// commands); every operation may be called from any thread, the GTK main thread included, without
// deadlock. An operation that changes the window has no effect while the native window does not
// exist yet, or after it has gone.
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Whether the window is to be shown when created.
  virtual bool initially_visible() = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  // Brings the window to the front with the keyboard focus; it then counts as shown and not
  // minimised.
  virtual void set_focus() = 0;
  virtual void set_menu_visible(bool visible) = 0;
  // False while there is no native window.
  virtual bool is_menu_visible() = 0;
  virtual void set_theme(Theme theme) = 0;
  // The theme last set; system when none was.
  virtual Theme get_theme() = 0;
  virtual void open_devtools() = 0;
  virtual void close_devtools() = 0;
  virtual void toggle_devtools() = 0;
  virtual void set_position(std::int32_t x, std::int32_t y) = 0;
  virtual void center() = 0;
  // Nothing when the position is unknown.
  virtual std::optional<std::pair<std::int32_t, std::int32_t>> position() = 0;
  // Nothing when the size is unknown.
  virtual std::optional<std::pair<std::uint32_t, std::uint32_t>> dimensions() = 0;
  virtual bool is_minimized() = 0;
  virtual bool is_maximized() = 0;
  virtual bool is_fullscreen() = 0;
  virtual bool is_decorated() = 0;
  virtual bool is_visible() = 0;
  virtual void set_decorations(bool decorated) = 0;
  // A size above 2147483647 makes the call do nothing.
  virtual void set_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual void maximize() = 0;
  virtual void set_fullscreen(bool on) = 0;
  // Whether the rectangle lies on a display.
  virtual bool geometry_intersects_display(std::int32_t x, std::int32_t y, std::uint32_t width,
                                           std::uint32_t height) = 0;
  virtual void set_title(std::string_view title) = 0;
  virtual void close() = 0;
  // Asks the window to close through its normal close path, which a close hold may stop: true
  // when it is gone afterwards, false when it stayed; nothing without a native window.
  virtual std::optional<bool> request_close() = 0;
  virtual void minimize() = 0;
  // Nothing without a native window.
  virtual std::optional<bool> can_minimize() = 0;
  virtual void unminimize() = 0;
  virtual void unmaximize() = 0;
  virtual void set_always_on_top(bool on) = 0;
  virtual bool is_always_on_top() = 0;
  // Starts a window move driven by the pointer.
  virtual void start_dragging() = 0;
  // A size above 2147483647 makes the call do nothing.
  virtual void set_min_size(std::uint32_t width, std::uint32_t height) = 0;
  virtual void set_max_size(std::uint32_t width, std::uint32_t height) = 0;
  // Makes the window transient for another native window; a negative id does nothing.
  virtual void set_parent(std::int32_t parent) = 0;
  // Shows the window once its content is ready, or when the time-out passes.
  virtual void show_when_ready(std::optional<std::uint32_t> timeout_ms) = 0;
  // Makes the window that the child process opens next (a dialog program the window asked for)
  // a modal dialog of this window: transient for it, in front of it, with the keyboard; the
  // window's keys wait for it, and the window ends it (Child::end) when it closes first. Returns
  // at once; where the platform cannot reach another program's windows, only the keys and the
  // ending hold.
  virtual void adopt_child_window(std::shared_ptr<process::Child> child) = 0;
  // The child process `pid` of an adopted dialog has ended and been waited for: the window is its
  // own again. Returns at once.
  virtual void release_child_window(std::int32_t pid) = 0;
};

// Applies the creation-time settings of a window entry through the host: the theme when it is
// "dark" or "light", a hidden menu, the position when x or y is set, fullscreen, always on top,
// and the minimum and maximum sizes when either of their values is set; a missing coordinate or
// size counts as 0. Called by the run routine on the thread that created the window.
void apply_window_config(const config::WindowConfig& settings, WindowHost& host);

}  // namespace ravu::runtime
