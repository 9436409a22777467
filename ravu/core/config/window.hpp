#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/src/json/record.hpp"

// One window entry of the application configuration. Plain values; any thread may use them.
namespace ravu::config {

// A window of the application as the configuration describes it. Every key may be left out and
// then takes the default below, which is also what a default-constructed entry holds.
struct WindowConfig {
  std::string label = "main";
  bool create = true;
  std::string title = "Ravu App";
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  std::uint32_t width = 800;
  std::uint32_t height = 600;
  bool resizable = true;
  bool fullscreen = false;
  bool transparent = false;
  bool decorations = true;
  bool always_on_top = false;
  std::string url = "index.html";
  // The registered native view the window shows; a web-view window when absent.
  std::optional<std::string> view;
  bool tray_window = false;
  bool visible = true;
  bool center = true;
  std::optional<std::uint32_t> min_width;
  std::optional<std::uint32_t> min_height;
  std::optional<std::uint32_t> max_width;
  std::optional<std::uint32_t> max_height;
  std::optional<std::string> parent;
  bool titlebar_overlay = false;
  std::optional<std::uint32_t> titlebar_overlay_height;
  bool background_throttling = true;
  // "light" and "dark" choose that theme; any other text means the system's.
  std::string theme = "system";
  bool menu_visible = true;
  bool allow_popups = false;
  bool allow_clipboard_access = false;
  std::optional<std::string> background_color;
  bool show_on_ready = false;
  std::optional<std::uint32_t> show_on_ready_timeout_ms;
  bool hide_on_close = false;

  // The entry as its window is created: a tray window is never shown, centred, decorated,
  // resizable, fullscreen or overlaid at first, and hides when closed. The entry is unchanged.
  WindowConfig effective() const;

  friend bool operator==(const WindowConfig&, const WindowConfig&) = default;

  static constexpr auto fields =
      json::fields(
          json::field("label", &WindowConfig::label).defaulted(),
          json::field("create", &WindowConfig::create).defaulted(),
          json::field("title", &WindowConfig::title).defaulted(),
          json::field("x", &WindowConfig::x).defaulted(),
          json::field("y", &WindowConfig::y).defaulted(),
          json::field("width", &WindowConfig::width).defaulted(),
          json::field("height", &WindowConfig::height).defaulted(),
          json::field("resizable", &WindowConfig::resizable).defaulted(),
          json::field("fullscreen", &WindowConfig::fullscreen).defaulted(),
          json::field("transparent", &WindowConfig::transparent).defaulted(),
          json::field("decorations", &WindowConfig::decorations).defaulted(),
          json::field("alwaysOnTop", &WindowConfig::always_on_top).defaulted(),
          json::field("url", &WindowConfig::url).defaulted(),
          json::field("view", &WindowConfig::view).defaulted(),
          json::field("trayWindow", &WindowConfig::tray_window).defaulted(),
          json::field("visible", &WindowConfig::visible).defaulted(),
          json::field("center", &WindowConfig::center).defaulted(),
          json::field("minWidth", &WindowConfig::min_width).defaulted(),
          json::field("minHeight", &WindowConfig::min_height).defaulted(),
          json::field("maxWidth", &WindowConfig::max_width).defaulted(),
          json::field("maxHeight", &WindowConfig::max_height).defaulted(),
          json::field("parent", &WindowConfig::parent).defaulted(),
          json::field("titlebarOverlay", &WindowConfig::titlebar_overlay).defaulted(),
          json::field("titlebarOverlayHeight", &WindowConfig::titlebar_overlay_height).defaulted(),
          json::field("backgroundThrottling", &WindowConfig::background_throttling).defaulted(),
          json::field("theme", &WindowConfig::theme).defaulted(),
          json::field("menuVisible", &WindowConfig::menu_visible).defaulted(),
          json::field("allowPopups", &WindowConfig::allow_popups).defaulted(),
          json::field("allowClipboardAccess", &WindowConfig::allow_clipboard_access).defaulted(),
          json::field("backgroundColor", &WindowConfig::background_color).defaulted(),
          json::field("showOnReady", &WindowConfig::show_on_ready).defaulted(),
          json::field("showOnReadyTimeoutMs", &WindowConfig::show_on_ready_timeout_ms).defaulted(),
          json::field("hideOnClose", &WindowConfig::hide_on_close).defaulted())
          .named("WindowConfig");
};

}  // namespace ravu::config
