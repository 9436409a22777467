#include "ravu/core/host/windows.hpp"

#include <algorithm>
#include <format>
#include <limits>

#include "platform/src/log.hpp"
#include "platform/src/text.hpp"
#include "ravu/core/config/error.hpp"
#include "ravu/core/host/console.hpp"
#include "ravu/core/host/host_error.hpp"
#include "ravu/core/host/tray.hpp"
#include "ravu/core/runtime/channels.hpp"
#include "ravu/core/security/app_url.hpp"

namespace ravu::host {
namespace {

constexpr std::string_view app_prefix = "ravu://app/";
constexpr std::uint32_t max_native_int = std::numeric_limits<std::int32_t>::max();

std::string_view before(std::string_view text, char stop) {
  return text.substr(0, std::min(text.find(stop), text.size()));
}

// The parts of an http or https URL that decide whether it lies under another.
struct WebUrl {
  std::string scheme, host;
  std::string_view port, path;
};

std::optional<WebUrl> split_web_url(std::string_view url) {
  auto marker = url.find("://");
  if (marker == std::string_view::npos) return std::nullopt;
  WebUrl parts{.scheme = text::ascii_lower(url.substr(0, marker))};
  if (parts.scheme != "http" && parts.scheme != "https") return std::nullopt;
  auto rest = url.substr(marker + 3);
  auto authority = rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
  auto tail = rest.substr(authority.size());
  parts.path = tail.substr(0, std::min(tail.find_first_of("?#"), tail.size()));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  if (authority.starts_with('[')) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    auto after = authority.substr(close + 1);
    if (after.starts_with(':')) parts.port = after.substr(1);
  } else if (auto colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    parts.port = authority.substr(colon + 1);
  }
  parts.host = text::ascii_lower(host);
  return parts;
}

Error nul_error(std::string_view what, std::size_t position) {
  return host_error(HostError::nul,
                    Error(std::format("{} holds a NUL byte at position {}", what, position)));
}

Result<void> check_no_nul(std::string_view what, std::string_view text) {
  if (auto at = text.find('\0'); at != std::string_view::npos) {
    return std::unexpected(nul_error(what, at));
  }
  return {};
}

bool delays_initial_show(const Host& host, std::string_view label) {
  return std::ranges::any_of(host.window_lifecycles, [&](const auto& lifecycle) {
    return lifecycle->should_delay_initial_show(label);
  });
}

std::int32_t clamp_native(std::uint32_t value) {
  return static_cast<std::int32_t>(std::min(value, max_native_int));
}

int create_native(Host& host, const HostedWindow& window) {
  const auto& entry = window.config;
  if (window.is_native_view()) {
    return host.platform->create_native_window({
        .x = entry.x.value_or(0),
        .y = entry.y.value_or(0),
        .width = entry.width,
        .height = entry.height,
        .title = window.title.c_str(),
        .decorations = entry.decorations,
        .resizable = entry.resizable,
        .titlebar_overlay = entry.titlebar_overlay,
        .background = window.background.c_str(),
        .icon = host.icon ? host.icon->c_str() : nullptr,
        .generation = window.owner.generation,
    });
  }
  bool shown = entry.visible && !entry.show_on_ready && !delays_initial_show(host, entry.label);
  return host.platform->create_web_window({
      .x = entry.x.value_or(0),
      .y = entry.y.value_or(0),
      .width = entry.width,
      .height = entry.height,
      .title = window.title.c_str(),
      .page_script = host.injected_script.c_str(),
      .decorations = entry.decorations,
      .transparent = entry.transparent,
      .resizable = entry.resizable,
      .shown_at_once = shown,
      .titlebar_overlay = entry.titlebar_overlay,
      .titlebar_overlay_height = clamp_native(entry.titlebar_overlay_height.value_or(0)),
      .devtools = host.devtools_enabled,
      .clipboard_access = entry.allow_clipboard_access,
      .popups = entry.allow_popups,
      .background = window.background.c_str(),
  });
}

void attach_parent(Host& host, const HostedWindow& window) {
  const auto& parent_label = *window.config.parent;
  auto parent = host.window_for_label(parent_label);
  if (parent && parent->id() > 0) {
    window.host->set_parent(parent->id());
  } else {
    log::warn("ravu", std::format("parent window '{}' not found for child '{}'", parent_label,
                                  window.owner.label));
  }
}

Result<void> show_page_or_view(Host& host, const HostedWindow& window, std::int32_t id) {
  const auto& entry = window.config;
  if (!window.is_native_view()) {
    // The page may ask for a byte stream as soon as it runs.
    if (auto transport = host.runtime->state()->channels().ensure_transport(); !transport) {
      return std::unexpected(host_error(HostError::stream_transport, transport.error()));
    }
    host.platform->load_url(id, window.url.c_str());
    if (entry.show_on_ready && entry.visible && !window.host->is_visible()) {
      window.host->show_when_ready(entry.show_on_ready_timeout_ms);
    }
    return {};
  }
  auto opened = host.native_ui->open(
      *entry.view, window.owner,
      [owner = window.owner](std::string batch) { apply_native_batch(owner, std::move(batch)); });
  if (!opened) return std::unexpected(host_error(HostError::view, opened.error().error()));
  if (entry.visible) window.host->show_when_ready(std::nullopt);
  return {};
}

}  // namespace

std::string initial_url(std::string_view url, std::optional<std::string_view> development_url) {
  if (!development_url) return asset::resolve_packaged_url(url);
  const auto& dev = *development_url;
  if (url.starts_with("http://") || url.starts_with("https://")) return std::string(url);
  std::string_view rest = url;
  if (rest.starts_with(app_prefix)) {
    rest.remove_prefix(app_prefix.size());
  } else if (rest.starts_with("ravu://")) {
    return std::string(url);
  }
  if (rest.empty() || rest == "/" || rest == "index.html" || rest == "/index.html") {
    return std::string(dev);
  }
  std::string_view origin, tail = dev;
  if (auto marker = dev.find("://"); marker != std::string_view::npos) {
    auto end = std::min(dev.find_first_of("/?#", marker + 3), dev.size());
    origin = dev.substr(0, end);
    tail = dev.substr(end);
  }
  std::string result(origin);
  switch (rest.front()) {
    case '#': result += before(tail, '#'); break;
    case '?': result += before(before(tail, '#'), '?'); break;
    case '/': break;
    default: {
      auto path = before(before(tail, '#'), '?');
      auto slash = path.rfind('/');
      result += slash == std::string_view::npos ? "/" : path.substr(0, slash + 1);
    }
  }
  result += rest;
  return result;
}

bool allowed_app_or_dev_url(std::string_view url, std::optional<std::string_view> development_url) {
  if (url.starts_with(app_prefix)) return true;
  if (!development_url || development_url->empty()) return false;
  auto page = split_web_url(url);
  auto dev = split_web_url(*development_url);
  if (!page || !dev) return false;
  if (page->scheme != dev->scheme || page->host != dev->host || page->port != dev->port) {
    return false;
  }
  auto base = dev->path;
  while (base.ends_with('/')) base.remove_suffix(1);
  if (base.empty() || page->path == base) return true;
  return page->path.starts_with(base) && page->path.substr(base.size()).starts_with('/');
}

Result<WindowRef> window_record(runtime::Runtime& runtime, NativePlatform& platform,
                                const config::WindowConfig& entry,
                                std::optional<std::string_view> development_url,
                                bool opened_at_runtime) {
  using config::ConfigError;
  if (entry.view && entry.url != "index.html") {
    return std::unexpected(
        host_error(HostError::config,
                   config::config_error(ConfigError::conflicting_window_content, entry.label)));
  }
  if (entry.tray_window && (!entry.view || entry.view->empty() || entry.width == 0 ||
                            entry.height == 0 || !entry.create || entry.parent)) {
    return std::unexpected(host_error(
        HostError::config, config::config_error(ConfigError::invalid_tray_window, entry.label)));
  }
  if (entry.width > max_native_int || entry.height > max_native_int) {
    return std::unexpected(host_error(HostError::window_dimension));
  }
  auto window = std::make_shared<HostedWindow>();
  window->config = entry.effective();
  window->title = window->config.title;
  window->background = window->config.background_color.value_or("");
  window->url = initial_url(window->config.url, development_url);
  window->opened_at_runtime = opened_at_runtime;
  // Checked before the runtime hears of the window, so that a refused entry leaves nothing open.
  TRY(check_no_nul("the title", window->title));
  TRY(check_no_nul("the background colour", window->background));
  TRY(check_no_nul("the URL", window->url));
  window->native_id = std::make_shared<std::atomic<std::int32_t>>(0);
  window->host = platform.new_window_host(window->config, window->native_id);
  window->owner = runtime.open(window->config.label, window->host);
  return window;
}

Result<StartupWindows> startup_windows(runtime::Runtime& runtime, NativePlatform& platform,
                                       const std::optional<SplashOptions>& splash,
                                       std::vector<config::WindowConfig>& windows,
                                       std::optional<std::string_view> development_url) {
  StartupWindows result;
  if (splash) {
    config::WindowConfig entry{
        .label = std::string(splash_label),
        .title = "",
        .width = splash->width,
        .height = splash->height,
        .resizable = false,
        .decorations = false,
        .url = "ravu://app/__ravu/splash.html",
    };
    entry.center = true;
    entry.create = true;
    auto record = window_record(runtime, platform, entry, std::nullopt, false);
    if (!record) {
      log::warn("ravu", std::format("splash window creation failed: {}", record.error().text()));
    } else {
      result.records.push_back(std::move(*record));
      for (auto& window : windows) {
        if (window.create && window.visible && !window.tray_window) {
          window.visible = false;
          result.splash_hidden_labels.push_back(window.label);
        }
      }
    }
  }
  for (const auto& window : windows) {
    if (!window.create) continue;
    result.records.push_back(TRY(window_record(runtime, platform, window, development_url, false)));
  }
  return result;
}

Result<void> create_windows(Host& host) {
  while (auto window = host.first_uncreated()) {
    log_window_timing(window->is_native_view(), "-init-start", window->owner.label, 0);
    int id = create_native(host, *window);
    if (id == -1) return {};
    if (id > 0) {
      if (auto done = finish_window_creation(host, window, id); !done) {
        remove_window(host, window->owner.label, true);
        return done;
      }
      continue;
    }
    if (window->owner.label == splash_label) {
      log::warn("ravu", "splash window creation failed");
      remove_window(host, window->owner.label, false);
      continue;
    }
    return std::unexpected(host_error(HostError::window_creation));
  }
  return {};
}

Result<void> finish_window_creation(Host& host, const WindowRef& window, std::int32_t id) {
  window->native_id->store(id);
  const auto& entry = window->config;
  const auto& label = window->owner.label;
  log_window_timing(window->is_native_view(), "-init-end", label, id);
  runtime::apply_window_config(entry, *window->host);
  if (entry.tray_window) host.platform->configure_tray_window(id);
  if (window->opened_at_runtime && entry.parent) attach_parent(host, *window);
  for (const auto& plugin : host.plugins) plugin->on_window_created(label);
  for (const auto& lifecycle : host.window_lifecycles) {
    lifecycle->apply_initial(label, window->host, window->is_native_view());
  }
  return show_page_or_view(host, *window, id);
}

Result<void> open_window(Host& host, const config::WindowConfig& entry) {
  if (host.window_for_label(entry.label)) {
    return std::unexpected(host_error(HostError::window_label_already_exists));
  }
  if (entry.tray_window) {
    auto windows = host.snapshot();
    if (std::ranges::any_of(windows, [](const auto& w) { return w->config.tray_window; })) {
      return std::unexpected(host_error(
          HostError::config, config::config_error(config::ConfigError::multiple_tray_windows)));
    }
  }
  auto record = TRY(window_record(*host.runtime, *host.platform, entry, development_url(), true));
  {
    std::scoped_lock lock(host.windows_mutex);
    host.windows.push_back(record);
  }
  auto created = create_windows(host);
  if (!created) {
    remove_window(host, entry.label, false);
    return created;
  }
  if (entry.tray_window) {
    // The icon must now toggle this window rather than open its menu.
    std::optional<TrayConfig> shown;
    {
      std::scoped_lock lock(host.tray_mutex);
      if (host.tray) shown = host.tray->config();
    }
    if (shown) show_tray(host, std::move(*shown));
  }
  return created;
}

Result<void> create_window(config::WindowConfig entry) {
  auto* host = installed_host();
  if (host == nullptr) return std::unexpected(host_error(HostError::not_running));
  std::optional<Result<void>> outcome;
  bool ran = host->platform->run_on_main(
      [host, &outcome, entry = std::move(entry)] { outcome = open_window(*host, entry); });
  if (!ran || !outcome) return std::unexpected(host_error(HostError::not_running));
  return std::move(*outcome);
}

Result<void> show_window(std::string_view label) {
  auto* host = installed_host();
  if (host == nullptr) return std::unexpected(host_error(HostError::not_running));
  auto window = host->runtime->window_host_for_label(label);
  if (!window) return std::unexpected(host_error(HostError::window_not_found));
  window->show();
  return {};
}

Result<void> focus_window(std::string_view label) {
  auto* host = installed_host();
  if (host == nullptr) return std::unexpected(host_error(HostError::not_running));
  if (auto window = host->runtime->window_host_for_label(label)) window->set_focus();
  return {};
}

Result<void> close_window(std::string_view label) {
  auto* host = installed_host();
  if (host == nullptr) return std::unexpected(host_error(HostError::not_running));
  if (!remove_window(*host, label, true)) {
    log::warn("ravu", std::format("close_window: window '{}' not found", label));
  }
  return {};
}

bool remove_window(Host& host, std::string_view label, bool close) {
  WindowRef window;
  {
    std::scoped_lock lock(host.windows_mutex);
    auto found =
        std::ranges::find_if(host.windows, [&](const auto& w) { return w->owner.label == label; });
    if (found == host.windows.end()) return false;
    window = *found;
    host.windows.erase(found);
  }
  if (close) {
    for (const auto& lifecycle : host.window_lifecycles)
      lifecycle->on_geometry(label, window->host);
  }
  host.native_ui->close(window->owner);
  host.runtime->close_window(label);
  if (window->id() > 0) {
    json::Object payload;
    payload["label"] = window->owner.label;
    host.runtime->events()->emit("window:destroyed", window->owner.label, payload);
  }
  if (close) window->host->close();
  return true;
}

void show_splash_hidden_windows(Host& host) {
  std::scoped_lock lock(host.splash_mutex);
  auto labels = std::exchange(host.splash_hidden_labels, {});
  for (const auto& label : labels) {
    if (auto window = host.window_for_label(label)) window->host->show();
  }
}

void save_window_state(Host& host) {
  auto windows = host.snapshot();
  for (const auto& lifecycle : host.window_lifecycles) {
    for (const auto& window : windows) lifecycle->on_geometry(window->owner.label, window->host);
    lifecycle->save();
  }
}

}  // namespace ravu::host
