#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/json/value.hpp"

// The framework's side of menus and the tray icon: the payloads of menu and tray activations,
// context menus that pages ask for, and the tray configuration that is shown, of which only what
// changed is sent to the native host. Every native effect is posted to the main thread in order.
namespace ravu::host {

struct Host;
class NativePlatform;

// One entry of the tray menu.
struct TrayMenuItem {
  std::string id;
  std::string label;
  std::optional<std::string> accelerator;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  std::optional<std::string> toggle;  // "checkbox" or "radio"
  std::optional<std::vector<TrayMenuItem>> submenu;

  bool operator==(const TrayMenuItem&) const = default;
  // {"id", "label", ["accelerator"], "enabled", "checked", "separator", ["toggle"], ["submenu"]}.
  json::Value menu_value() const;
};

// A tray icon file, with the one shown while the desktop prefers a dark theme.
struct TrayImage {
  std::string path;
  std::optional<std::string> dark_path;
  bool template_image = false;  // only compared; the Linux host has no use for it

  bool operator==(const TrayImage&) const = default;
};

// Everything that defines a tray icon.
struct TrayConfig {
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  std::optional<std::string> id;  // the item's identifier on the desktop bus
  std::optional<TrayImage> image;
  std::optional<bool> item_is_menu;  // unset: the tray host's default

  bool operator==(const TrayConfig&) const = default;
};

// The text as the tray host takes it: cut at its first NUL byte, then to at most 4095 bytes that
// do not end inside a character, since the session bus takes only whole UTF-8.
std::string tray_text(std::string_view text);

// The tray configuration that is shown, and the operations on it. The caller holds the tray lock.
class TrayIcon {
 public:
  explicit TrayIcon(NativePlatform& platform) : platform_(&platform) {}

  const std::optional<TrayConfig>& config() const { return shown_; }
  // Updates the shown tray in place when its id and item-is-menu are the same, sending only what
  // changed; else removes it and creates the new one (the default id standing for none), then
  // sends its menu unless that is empty.
  void show(TrayConfig config, std::string_view default_id);
  // Removes the shown tray.
  void clear();
  void set_tooltip(std::string tooltip);
  void set_menu(std::vector<TrayMenuItem> menu);

 private:
  void send_menu(const std::vector<TrayMenuItem>& menu);

  NativePlatform* platform_;
  std::optional<TrayConfig> shown_;
};

// The payload of "menu_event": {"item_id", "window_id", "window_label"}, the window keys null
// without a source window; none without an item id.
std::optional<json::Value> menu_event_payload(
    std::optional<std::string_view> item,
    std::optional<std::pair<std::int64_t, std::string>> window);
// The payload of "tray_event": {"event_type", "item_id"}; none when either is missing.
std::optional<json::Value> tray_event_payload(std::optional<std::string_view> type,
                                              std::optional<std::string_view> item);

// Posts the page's context menu to the window; the key is 0 for pages.
void show_context_menu_value(NativePlatform& platform, int window, const json::Value& menu);

// Shows the configuration; with an open tray window, activating the icon must toggle it, so the
// item never opens its menu then.
void show_tray(Host& host, TrayConfig config);
// Sets the configuration that the run routine shows at start-up; read once.
void set_startup_tray(TrayConfig config);
void install_startup_tray(Host& host);
// At the end of the run routine: hides every window and removes the tray.
void remove_tray_icon();
// Toggles the first open tray window: HostError::window_not_found without one,
// HostError::main_thread_unavailable when the main thread refuses the work.
Result<void> toggle_hosted_tray_window();

}  // namespace ravu::host
