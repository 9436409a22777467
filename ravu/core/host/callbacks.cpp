/*
 * Receives the native side's C callbacks and passes them on to the runtime, the plugins and the
 * pages. Nearly all run their body in `shielded`, turn C strings into checked views with
 * `text_of`, then look up the installed host and, where one is named, the window by its native id.
 * A missing host or window ends the call quietly or with a log line, since callbacks can arrive
 * before the host exists or after a window is gone. Events leave by up to three routes: plugins,
 * the runtime's own events, and scripts evaluated in pages.
 */
#include "ravu/core/host/callbacks.hpp"

#include <format>
#include <string>

#include "platform/src/json/value.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/host/callback_support.hpp"
#include "ravu/core/host/delivery.hpp"
#include "ravu/core/host/host_error.hpp"
#include "ravu/core/host/tray.hpp"
#include "ravu/core/host/windows.hpp"
#include "ravu/core/runtime/ipc.hpp"
#include "ravu/core/runtime/json_text.hpp"
#include "ravu/core/security/app_url.hpp"

namespace ravu::host::callbacks {
namespace {

// RAVU_DEV_URL as the URL checks read it: an empty value counts as a value.
std::optional<std::string> development_url_for_checks() {
  // Read anew at each check. Unset or non-UTF-8 means no development URL.
  const char* value = std::getenv("RAVU_DEV_URL");
  if (value == nullptr || !utf8::valid(value)) return std::nullopt;
  return std::string(value);
}

bool ipc_origin_allowed(std::string_view url) {
  return allowed_app_or_dev_url(url, development_url_for_checks());
}

// Evaluates the event in the window's page.
void send_script_event(Host& host, const HostedWindow& window, std::string_view event,
                       const json::Value& payload) {
  auto script = ipc::event_script(event, payload);
  // The script is passed on as a C string, which would end at the first NUL and leave the page
  // with half a script.
  if (script.find('\0') != std::string::npos) {
    log::warn("ravu", "dropped event containing an interior NUL byte");
    return;
  }
  host.platform->evaluate_script(window.id(), script.c_str());
  log::debug("ravu", "event delivered", {{"event", event}});
}

// Names without an entry here are not sent to the page by `window_event`.
std::optional<std::string_view> script_event_for(std::string_view name) {
  if (name == "focused") return "window:focused";
  if (name == "unfocused") return "window:unfocused";
  if (name == "link-activated") return "window:link-activated";
  return std::nullopt;
}

bool is_geometry_event(std::string_view name) {
  return name == "resized" || name == "moved" || name == "close_requested" || name == "destroyed";
}

// Runs in a fixed order: lifecycles, plugins, then the page script or the closing step.
// "destroyed" removes the window last, so lifecycles and plugins are told while the host still
// lists it.
void window_event(int id, std::string_view name, std::optional<std::string_view> payload) {
  auto* host = installed_host();
  if (host == nullptr) return;
  auto window = host->window_for_native_id(id);
  if (!window) return;
  std::optional<json::Value> parsed;
  // A null, non-UTF-8 or empty payload counts as {}. A malformed one only suppresses the page
  // script; the other steps below still run.
  if (auto value = json::parse(payload && !payload->empty() ? *payload : "{}")) {
    parsed = std::move(*value);
  } else {
    log::warn("ravu", "dropped invalid window event payload");
  }
  if (is_geometry_event(name)) {
    for (const auto& lifecycle : host->window_lifecycles) {
      lifecycle->on_geometry(window->owner.label, window->host);
    }
  }
  // Plugins get the payload text as it arrived, even when it did not parse.
  for (const auto& plugin : host->plugins) plugin->on_event(name, payload.value_or(""));
  if (auto event = script_event_for(name)) {
    if (parsed) send_script_event(*host, *window, *event, *parsed);
  } else if (name == "destroyed") {
    remove_window(*host, window->owner.label, false);
  } else if (name == "close_requested") {
    host->native_ui->notify_close_requested(window->owner);
  }
}

// Gives the native id to the first window still waiting for one, then calls `create_windows` again
// for the rest. If either step fails, or the id is not above 0, the application is asked to stop.
void deferred_window_created(int id) {
  if (auto* host = installed_host()) {
    auto window = host->first_uncreated();
    if (window && id > 0) {
      auto finished = finish_window_creation(*host, window, id);
      if (finished && create_windows(*host)) return;
      // Only a window whose own creation failed is removed; when `create_windows` fails
      // afterwards, the finished one stays listed.
      if (!finished) remove_window(*host, window->owner.label, true);
    }
  }
  log::warn("ravu", "deferred GTK window creation failed");
  if (auto* host = installed_host()) host->platform->request_stop();
}

void js_message(int id, std::optional<std::string_view> message) {
  if (!message) {
    log::warn("ravu", "bridge delivered null or non-UTF-8 IPC");
    return;
  }
  // The lambda turns a missing host or window into the same kind of error as a failed dispatch, so
  // one log line below covers all three.
  auto outcome = [&]() -> Result<transport::DispatchOutcome> {
    auto* host = installed_host();
    if (host == nullptr) return std::unexpected(ipc::invalid_field("host"));
    auto window = host->window_for_native_id(id);
    if (!window) return std::unexpected(ipc::invalid_field("window_id"));
    return transport::dispatch_transport(*host->runtime, window->owner, host->security,
                                         host->isolation_key, *message);
  }();
  if (!outcome) {
    log::warn("ravu", std::format("IPC dispatch failed: {}", outcome.error().text()));
    return;
  }
  if (const auto* menu = std::get_if<transport::ContextMenu>(&*outcome)) {
    // Host and window are looked up again because those in the lambda are out of scope. Without
    // menu data or a native id above 0, no menu is shown.
    auto* host = installed_host();
    auto window = host != nullptr ? host->window_for_native_id(id) : nullptr;
    if (menu->data && window && window->id() > 0) {
      show_context_menu_value(*host->platform, window->id(), *menu->data);
    }
  } else if (const auto* channel = std::get_if<transport::ChannelMessage>(&*outcome)) {
    if (!channel->delivered) {
      log::warn("ravu_core::ffi", "channel message dispatch failed: no such channel");
    }
  } else if (std::holds_alternative<transport::Unrecognised>(*outcome)) {
    log::warn("ravu", "ignored unknown IPC message type");
  }
}

// Tells the plugins first, then the page of the window the menu belongs to. When the id matches no
// window, the payload carries no source and the script goes to every window that has a native id.
void menu_event(int id, std::string_view item) {
  auto* host = installed_host();
  if (host == nullptr) return;
  auto window = host->window_for_native_id(id);
  std::optional<std::pair<std::int64_t, std::string>> source;
  if (window) source.emplace(id, window->owner.label);
  auto payload = *menu_event_payload(item, std::move(source));
  auto text = json_text::to_text(payload);
  for (const auto& plugin : host->plugins) plugin->on_event("menu_event", text);
  auto script = ipc::event_script("menu_event", payload);
  // Plugins have already had the event by now; only the pages miss it.
  if (script.find('\0') != std::string::npos) {
    log::warn("ravu", "dropped menu event containing an interior NUL byte");
    return;
  }
  if (window) {
    host->platform->evaluate_script(window->id(), script.c_str());
    return;
  }
  for (const auto& target : host->snapshot()) {
    if (target->id() > 0) host->platform->evaluate_script(target->id(), script.c_str());
  }
}

// Adds the typed text to the interaction as "userText", replacing a value already there, and sends
// it on the way of a plain interaction. The payload must be an object, as an array or string has
// no place for the key.
void notification_reply(std::string_view payload, std::string_view reply) {
  auto parsed = json::parse(payload);
  if (!parsed) {
    log::warn("ravu", std::format("dropped invalid notification reply: {}", parsed.error().text()));
    return;
  }
  auto* object = parsed->if_object();
  if (object == nullptr) {
    log::warn("ravu",
              "dropped invalid notification reply: Expected notification interaction object");
    return;
  }
  (*object)["userText"] = reply;
  emit_notification_interaction(std::move(*parsed));
}

// True keeps the window open. The runtime is asked first, so a window it holds open stays visible;
// only otherwise does `hide_on_close` hide it in place of closing. An unknown window may close.
bool prevent_close(int id) {
  auto* host = installed_host();
  if (host == nullptr) return false;
  auto window = host->window_for_native_id(id);
  if (!window) return false;
  if (host->runtime->should_prevent_close(window->owner)) return true;
  if (!window->config.hide_on_close) return false;
  window->host->hide();
  return true;
}

void monospace_font_changed(const char* family, double points) {
  constexpr std::string_view target = "ravu_core::fonts::native";
  auto name = text_of(family);
  bool valid =
      std::isfinite(points) && points > 0 && (family == nullptr || (name && !name->empty()));
  // `text_of` gives none for both null and bad UTF-8, so the pointer is tested too: null is
  // accepted and sent as a null family, bad or empty text is refused. The size test also keeps out
  // NaN and infinity, which JSON cannot hold.
  if (!valid) {
    log::error(target, "invalid system monospace font notification",
               {{"error", "the platform font query failed"}});
    return;
  }
  json::Object font;
  font["family"] = name ? json::Value(*name) : json::Value(nullptr);
  font["sizePoints"] = points;
  if (auto sent = emit("system:monospace-font-changed", font); !sent) {
    log::error(target, "system monospace font notification could not reach the app",
               {{"error", sent.error().text()}});
  }
}

}  // namespace

// Prefixes the name, so "before-quit" goes out as "lifecycle:before-quit". A null or non-UTF-8
// payload is read as {}.
void emit_lifecycle_event(const char* name, const char* payload) {
  shielded([&] {
    auto event_name = text_of(name);
    auto* host = installed_host();
    if (!event_name || host == nullptr) return;
    auto parsed = json::parse(text_of(payload).value_or("{}"));
    if (!parsed) {
      log::warn("ravu", "dropped invalid lifecycle payload");
      return;
    }
    // The loop has stopped and runs no more calls: the windows take no new work from here on.
    if (*event_name == "before-quit") host->runtime->begin_closing();
    auto event = std::format("lifecycle:{}", *event_name);
    auto emitter = host->runtime->event_emitter();
    // These two take the ingress route alone; the return keeps them from being emitted a second
    // time below.
    if (*event_name == "open-url" || *event_name == "open-file") {
      emitter.emit_lifecycle_ingress(event, *parsed);
      return;
    }
    host->runtime->events()->emit(event, std::nullopt, *parsed);
    emitter.push_event_to_webviews(event, *parsed, std::nullopt);
  });
}

// Sends the event to one window, addressed by its label. An empty payload counts as {}, but a null
// or non-UTF-8 one drops the event, unlike in `on_window_event`.
void emit_window_event(int window, const char* name, const char* payload) {
  shielded([&] {
    auto* host = installed_host();
    auto event = text_of(name);
    auto body = text_of(payload);
    if (host == nullptr || !event || !body) return;
    auto target = host->window_for_native_id(window);
    if (!target) return;
    auto parsed = json::parse(body->empty() ? "{}" : *body);
    if (!parsed) {
      log::warn("ravu", "dropped invalid window event payload");
      return;
    }
    host->runtime->event_emitter().emit_to_window(*event, target->owner.label, *parsed);
  });
}

void on_window_event(int window, const char* name, const char* payload) {
  shielded([&] {
    if (auto event = text_of(name)) window_event(window, *event, text_of(payload));
  });
}

bool is_ipc_origin_allowed(const char* uri) {
  return shielded([&] {
    auto url = text_of(uri);
    return url && ipc_origin_allowed(*url);
  });
}

// Accepts ravu URLs with a "mount-" authority and a valid asset id, two exact about: pages, and
// whatever the IPC origin check accepts. The first two have no branch in `is_ipc_origin_allowed`,
// so being allowed to load a page does not in itself allow it IPC.
bool is_navigation_allowed(const char* uri) {
  return shielded([&] {
    auto url = text_of(uri);
    if (!url) return false;
    if (auto split = asset::split_ravu_url(*url)) {
      constexpr std::string_view mount = "mount-";
      const auto& authority = split->first;
      if (authority.starts_with(mount) &&
          asset::is_valid_asset_id(std::string_view(authority).substr(mount.size()))) {
        return true;
      }
    }
    if (*url == "about:blank" || *url == "about:srcdoc") return true;
    return ipc_origin_allowed(*url);
  });
}

// Nothing here depends on a menu closing, so both arguments are ignored.
void on_context_menu_closed(int, std::uint64_t) {}

void on_deferred_window_created(int window) {
  shielded([&] { deferred_window_created(window); });
}

void on_js_message(int window, const char* message) {
  shielded([&] { js_message(window, text_of(message)); });
}

void on_menu_event(int window, const char* item) {
  shielded([&] {
    if (auto action = text_of(item)) menu_event(window, *action);
  });
}

void on_notification_interaction(const char* payload) {
  shielded([&] {
    auto text = text_of(payload);
    if (!text) return;
    auto parsed = json::parse(*text);
    if (!parsed) {
      log::warn("ravu", "dropped invalid notification interaction payload");
      return;
    }
    emit_notification_interaction(std::move(*parsed));
  });
}

void on_notification_reply(const char* payload, const char* reply) {
  shielded([&] {
    auto text = text_of(payload);
    auto answer = text_of(reply);
    if (text && answer) notification_reply(*text, *answer);
  });
}

// Only reads a flag; without a host the answer is false.
bool should_keep_alive_when_all_windows_closed() {
  auto* host = installed_host();
  return host != nullptr && host->keep_alive_when_all_windows_closed;
}

bool should_prevent_close(int window) {
  return shielded([&] { return prevent_close(window); });
}

void on_system_monospace_font_changed(const char* family, double points) {
  shielded([&] { monospace_font_changed(family, points); });
}

void on_native_ui_event(int window, const char* event) {
  shielded([&] {
    constexpr std::string_view target = "ravu_core::ffi";
    auto text = text_of(event);
    if (!text) {
      log::error(target, "the native UI kit delivered a null or non-UTF-8 event",
                 {{"window_id", window}});
      return;
    }
    auto* host = installed_host();
    if (host == nullptr) {
      log::debug(target, "native UI event dropped before host initialization",
                 {{"window_id", window}});
      return;
    }
    // The handler gets its own string, so it does not depend on the caller's buffer. The window id
    // serves only the log lines above.
    host->native_ui->handle_event(std::string(*text));
  });
}

void on_tray_event(const char* name, const char* payload) {
  shielded([&] {
    auto event = tray_event_payload(text_of(name), text_of(payload));
    auto* host = installed_host();
    if (host == nullptr || !event) return;
    // The toggle comes before the event is passed on, and its failure does not stop that. A
    // missing window is an expected case and is not logged.
    if (event->as_object().at("event_type") == "activate") {
      if (auto toggled = toggle_hosted_tray_window();
          !toggled && !toggled.error().is(HostError::window_not_found)) {
        log::error("ravu_core::ffi", "tray surface could not toggle",
                   {{"error", toggled.error().text()}});
      }
    }
    auto text = json_text::to_text(*event);
    for (const auto& plugin : host->plugins) plugin->on_event("tray_event", text);
    host->runtime->events()->emit("tray_event", std::nullopt, *event);
  });
}

// Reports the setting alone and hides nothing; an unknown window or missing host gives false.
bool window_hides_on_close(int window) {
  return shielded([&] {
    auto* host = installed_host();
    auto found = host != nullptr ? host->window_for_native_id(window) : nullptr;
    return found && found->config.hide_on_close;
  });
}

}  // namespace ravu::host::callbacks
