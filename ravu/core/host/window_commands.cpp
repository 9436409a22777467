#include "ravu/core/host/window_commands.hpp"

#include <array>
#include <string>
#include <utility>

#include "ravu/core/runtime/context.hpp"
#include "ravu/core/runtime/events.hpp"

namespace ravu::host {
namespace {

using runtime::CommandResult;
using runtime::refuse;
using runtime::Theme;

std::string caller_label() {
  auto context = runtime::current_security_context();
  return context && context->owner ? context->owner->label : std::string();
}

// The label the command acts on: the "label" string of the arguments, else the caller's.
std::string target_label(const json::Value& arguments) {
  if (const auto* object = arguments.if_object()) {
    if (const auto* label = object->if_contains("label"); label && label->is_string()) {
      return std::string(label->get_string());
    }
  }
  return caller_label();
}

std::shared_ptr<runtime::WindowHost> target_window(const json::Value& arguments) {
  auto target = runtime::current_window_target();
  if (!target) return nullptr;
  return target->host_for_label(target_label(arguments));
}

std::string_view theme_name(Theme theme) {
  switch (theme) {
    case Theme::light: return "light";
    case Theme::dark: return "dark";
    case Theme::system: break;
  }
  return "system";
}

CommandResult list(const json::Value&) {
  json::Array labels;
  for (auto& label : runtime::open_window_labels()) labels.emplace_back(label);
  return labels;
}

CommandResult current(const json::Value&) { return json::Value(caller_label()); }

CommandResult show(const json::Value& arguments) {
  auto window = target_window(arguments);
  if (!window) return refuse("showWindow: window not found");
  window->show();
  window->set_focus();
  return nullptr;
}

CommandResult hide(const json::Value& arguments) {
  auto window = target_window(arguments);
  if (!window) return refuse("hideWindow: window not found");
  window->hide();
  return nullptr;
}

template <void (runtime::WindowHost::*operation)()>
CommandResult devtools(const json::Value& arguments) {
  if (auto window = target_window(arguments)) ((*window).*operation)();
  return nullptr;
}

CommandResult get_theme(const json::Value& arguments) {
  auto window = target_window(arguments);
  return json::Value(theme_name(window ? window->get_theme() : Theme::system));
}

CommandResult is_menu_visible(const json::Value& arguments) {
  auto window = target_window(arguments);
  return json::Value(window ? window->is_menu_visible() : false);
}

CommandResult set_menu_visible(const json::Value& arguments) {
  const auto* object = arguments.if_object();
  if (object == nullptr) return refuse("setMenuVisible: args must be object");
  const auto* visible = object->if_contains("visible");
  if (visible == nullptr) return refuse("setMenuVisible: missing 'visible'");
  if (!visible->is_bool()) return refuse("setMenuVisible: 'visible' must be bool");
  if (auto window = target_window(arguments)) window->set_menu_visible(visible->get_bool());
  return json::Value(visible->get_bool());
}

CommandResult set_theme(const json::Value& arguments) {
  const auto* object = arguments.if_object();
  if (object == nullptr) return refuse("setTheme: args must be object");
  const auto* value = object->if_contains("theme");
  if (value == nullptr) return refuse("setTheme: missing 'theme'");
  if (!value->is_string()) return refuse("setTheme: 'theme' must be string");
  std::string_view name = value->get_string();
  Theme theme;
  if (name.empty() || name == "system") {
    theme = Theme::system;
  } else if (name == "light") {
    theme = Theme::light;
  } else if (name == "dark") {
    theme = Theme::dark;
  } else {
    return refuse("setTheme: unknown theme (expected system|light|dark)");
  }
  if (auto window = target_window(arguments)) {
    window->set_theme(theme);
    json::Object payload;
    payload["window"] = target_label(arguments);
    payload["theme"] = theme_name(theme);
    runtime::emit_event("theme-changed", payload);
  }
  return json::Value(theme_name(theme));
}

constexpr std::array<std::pair<std::string_view, CommandResult (*)(const json::Value&)>, 11>
    commands{{
        {"__window:list", list},
        {"__window:current", current},
        {"__window:show", show},
        {"__window:hide", hide},
        {"__window:open_devtools", devtools<&runtime::WindowHost::open_devtools>},
        {"__window:close_devtools", devtools<&runtime::WindowHost::close_devtools>},
        {"__window:toggle_devtools", devtools<&runtime::WindowHost::toggle_devtools>},
        {"__window:set_theme", set_theme},
        {"__window:get_theme", get_theme},
        {"__window:set_menu_visible", set_menu_visible},
        {"__window:is_menu_visible", is_menu_visible},
    }};

}  // namespace

std::expected<void, runtime::RegisterError> register_window_commands(runtime::Runtime& runtime) {
  for (const auto& [name, handler] : commands) {
    auto registered = runtime.register_sync(std::string(name), handler);
    if (!registered) return registered;
  }
  return {};
}

}  // namespace ravu::host
