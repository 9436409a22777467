/*
 * Keeps the tray item in step with a wanted configuration. `show` compares it with what was last
 * sent and posts only the differences to the main thread, or replaces the item when a property
 * fixed at creation changes. A configuration set before the host exists waits in a process-wide
 * slot until start-up takes it. The host's tray is used under `tray_mutex`, while the platform
 * calls run later as posted work that owns its texts.
 */
#include "ravu/core/host/tray.hpp"

#include <memory>
#include <utility>

#include "platform/src/utf8.hpp"
#include "ravu/core/host/host.hpp"
#include "ravu/core/host/host_error.hpp"
#include "ravu/core/host/platform.hpp"
#include "ravu/core/runtime/json_text.hpp"

namespace ravu::host {
namespace {

constexpr std::size_t longest_tray_text = 4095;

struct StartupTray {
  std::mutex mutex;
  std::optional<TrayConfig> config;
};

StartupTray& startup_tray() {
  static StartupTray slot;
  return slot;
}

// The item's icon file: the dark variant while the desktop prefers dark and one exists. Chosen on
// the main thread, when the icon is sent.
std::string icon_path(NativePlatform& platform, const std::optional<TrayImage>& image) {
  if (!image) return {};
  if (image->dark_path && platform.prefers_dark_theme()) return tray_text(*image->dark_path);
  return tray_text(image->path);
}

void post(NativePlatform& platform, std::move_only_function<void()> work) {
  // Refused work is the main loop's end: nothing is left to draw a tray.
  (void)platform.dispatch(std::move(work));
}

}  // namespace

std::string tray_text(std::string_view text) {
  // Without a NUL, `find` gives `npos` and the whole text stays.
  text = text.substr(0, text.find('\0'));
  return std::string(utf8::cut_bytes(text, longest_tray_text));
}

// Optional fields are left out when unset. A submenu that is set but empty still appears, as an
// empty array, and children are converted by recursion.
json::Value TrayMenuItem::menu_value() const {
  json::Object value;
  value["id"] = id;
  value["label"] = label;
  if (accelerator) value["accelerator"] = *accelerator;
  value["enabled"] = enabled;
  value["checked"] = checked;
  value["separator"] = separator;
  if (toggle) value["toggle"] = *toggle;
  if (submenu) {
    json::Array children;
    for (const auto& child : *submenu) children.push_back(child.menu_value());
    value["submenu"] = std::move(children);
  }
  return value;
}

void TrayIcon::send_menu(const std::vector<TrayMenuItem>& menu) {
  json::Array items;
  for (const auto& item : menu) items.push_back(item.menu_value());
  auto text = json_text::to_text(items);
  // Only cut at a NUL and not at the length limit of the other tray texts, since a shortened JSON
  // array would no longer parse.
  text = text.substr(0, text.find('\0'));
  post(*platform_,
       [platform = platform_, text = std::move(text)] { platform->set_tray_menu(text.c_str()); });
}

void TrayIcon::set_tooltip(std::string tooltip) {
  // Needs a shown tray, as do `set_menu` and the comparison there. The full text is compared and
  // remembered, though a shortened one may be sent.
  if (shown_->tooltip == tooltip) return;
  post(*platform_, [platform = platform_, text = tray_text(tooltip)] {
    platform->set_tray_tooltip(text.c_str());
  });
  shown_->tooltip = std::move(tooltip);
}

void TrayIcon::set_menu(std::vector<TrayMenuItem> menu) {
  if (shown_->menu == menu) return;
  shown_->menu = std::move(menu);
  send_menu(shown_->menu);
}

void TrayIcon::show(TrayConfig config, std::string_view default_id) {
  // The id and the menu behaviour are passed only at creation, so a change in either needs a new
  // item; everything else is updated in place.
  if (shown_ && shown_->id == config.id && shown_->item_is_menu == config.item_is_menu) {
    set_tooltip(config.tooltip);
    if (shown_->image != config.image) {
      // The image is copied into the work, and its path is chosen when the work runs, by the theme
      // of that moment.
      post(*platform_, [platform = platform_, image = config.image] {
        auto path = icon_path(*platform, image);
        platform->set_tray_icon(path.c_str());
      });
      shown_->image = config.image;
    }
    set_menu(std::move(config.menu));
    return;
  }
  clear();
  // Unset becomes -1, false 0 and true 1.
  int item_is_menu = config.item_is_menu ? (*config.item_is_menu ? 1 : 0) : -1;
  post(*platform_,
       [platform = platform_, id = tray_text(config.id.value_or(std::string(default_id))),
        item_is_menu, tooltip = tray_text(config.tooltip), image = config.image] {
         auto path = icon_path(*platform, image);
         platform->create_tray_icon(id.c_str(), item_is_menu, tooltip.c_str(),
                                    image ? path.c_str() : nullptr);
       });
  // A new item needs no message for an empty menu, whereas `set_menu` sends an empty one to
  // replace an earlier menu.
  if (!config.menu.empty()) send_menu(config.menu);
  shown_ = std::move(config);
}

void TrayIcon::clear() {
  // Repeated calls post a single removal.
  if (!shown_) return;
  shown_.reset();
  post(*platform_, [platform = platform_] { platform->remove_tray_icon(); });
}

std::optional<json::Value> menu_event_payload(
    std::optional<std::string_view> item,
    std::optional<std::pair<std::int64_t, std::string>> window) {
  if (!item) return std::nullopt;
  json::Object payload;
  payload["item_id"] = *item;
  if (window) {
    payload["window_id"] = window->first;
    payload["window_label"] = window->second;
  } else {
    payload["window_id"] = nullptr;
    payload["window_label"] = nullptr;
  }
  return payload;
}

std::optional<json::Value> tray_event_payload(std::optional<std::string_view> type,
                                              std::optional<std::string_view> item) {
  if (!type || !item) return std::nullopt;
  json::Object payload;
  payload["event_type"] = *type;
  payload["item_id"] = *item;
  return payload;
}

void show_context_menu_value(NativePlatform& platform, int window, const json::Value& menu) {
  // The work holds the platform by reference, so the platform must outlive the queue.
  post(platform, [&platform, window, text = json_text::to_text(menu)] {
    platform.show_context_menu(window, 0, text.c_str());
  });
}

void show_tray(Host& host, TrayConfig config) {
  bool tray_window = false;
  {
    std::scoped_lock lock(host.windows_mutex);
    for (const auto& window : host.windows) tray_window = tray_window || window->config.tray_window;
  }
  // With a tray window among the records, activation must not open the menu, whatever the
  // configuration asked for.
  if (tray_window) config.item_is_menu = false;
  std::scoped_lock lock(host.tray_mutex);
  if (!host.tray) host.tray.emplace(*host.platform);
  host.tray->show(std::move(config), host.identifier);
}

void set_startup_tray(TrayConfig config) {
  std::scoped_lock lock(startup_tray().mutex);
  startup_tray().config = std::move(config);
}

void install_startup_tray(Host& host) {
  std::optional<TrayConfig> config;
  {
    std::scoped_lock lock(startup_tray().mutex);
    // Emptying the slot means that a configuration is installed at most once. The lock ends before
    // `show_tray` takes the host's own locks.
    config = std::exchange(startup_tray().config, std::nullopt);
  }
  if (config) show_tray(host, std::move(*config));
}

void remove_tray_icon() {
  auto* host = installed_host();
  if (host == nullptr) return;
  for (const auto& window : host->snapshot()) window->host->hide();
  std::scoped_lock lock(host->tray_mutex);
  if (host->tray) host->tray->clear();
}

Result<void> toggle_hosted_tray_window() {
  auto* host = installed_host();
  if (host == nullptr) return std::unexpected(host_error(HostError::window_not_found));
  WindowRef found;
  {
    std::scoped_lock lock(host->windows_mutex);
    for (const auto& window : host->windows) {
      if (window->config.tray_window) {
        found = window;
        break;
      }
    }
  }
  if (!found) return std::unexpected(host_error(HostError::window_not_found));
  // The window may be removed before this runs, so the work checks again that the same host still
  // records the same window and that it has a native id. Success therefore means that the toggle
  // was queued, not that it took place.
  bool posted = host->platform->dispatch([host, found] {
    if (installed_host() != host || host->window_for_label(found->owner.label) != found) return;
    if (found->id() > 0) host->platform->toggle_tray_window(found->id());
  });
  if (!posted) return std::unexpected(host_error(HostError::main_thread_unavailable));
  return {};
}

}  // namespace ravu::host
