#include "ravu/core/host/window_state.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <format>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include "platform/src/files.hpp"
#include "platform/src/json/value.hpp"
#include "platform/src/log.hpp"
#include "ravu/core/runtime/json_text.hpp"

namespace ravu::host {
namespace {

constexpr std::string_view log_target = "ravu_core::window_state";

Error invalid_input(std::string_view text) {
  return Error(std::errc::invalid_argument, std::string(text));
}

// A JSON number as an integer of the range, truncated toward zero and saturated; none for
// anything else.
template <class Int>
std::optional<Int> saturated(const json::Value* value) {
  if (value == nullptr) return std::nullopt;
  constexpr auto low = std::numeric_limits<Int>::min();
  constexpr auto high = std::numeric_limits<Int>::max();
  if (const auto* number = value->if_int64()) {
    return static_cast<Int>(std::clamp<std::int64_t>(*number, low, high));
  }
  if (const auto* number = value->if_uint64()) {
    return static_cast<Int>(std::min<std::uint64_t>(*number, high));
  }
  if (const auto* number = value->if_double()) {
    if (std::isnan(*number)) return Int{0};
    auto truncated = std::trunc(*number);
    if (truncated <= static_cast<double>(low)) return low;
    if (truncated >= static_cast<double>(high)) return high;
    return static_cast<Int>(truncated);
  }
  return std::nullopt;
}

bool flag_or(const json::Object& object, std::string_view key, bool fallback) {
  const auto* value = object.if_contains(key);
  return value != nullptr && value->is_bool() ? value->get_bool() : fallback;
}

WindowState read_state(const json::Object& object) {
  WindowState defaults;
  return WindowState{
      .width = saturated<std::uint32_t>(object.if_contains("width")).value_or(0),
      .height = saturated<std::uint32_t>(object.if_contains("height")).value_or(0),
      .x = saturated<std::int32_t>(object.if_contains("x")).value_or(0),
      .y = saturated<std::int32_t>(object.if_contains("y")).value_or(0),
      .maximized = flag_or(object, "maximized", defaults.maximized),
      .visible = flag_or(object, "visible", defaults.visible),
      .decorated = flag_or(object, "decorated", defaults.decorated),
      .fullscreen = flag_or(object, "fullscreen", defaults.fullscreen),
  };
}

bool contains(const std::vector<std::string>& labels, std::string_view label) {
  return std::ranges::find(labels, label) != labels.end();
}

}  // namespace

Result<std::filesystem::path> config_root(std::string_view namespace_path) {
  constexpr std::string_view invalid = "invalid window-state namespace";
  if (namespace_path.empty() || namespace_path.find('\0') != std::string_view::npos ||
      namespace_path.starts_with('/')) {
    return std::unexpected(invalid_input(invalid));
  }
  std::filesystem::path relative;
  std::string_view rest = namespace_path;
  while (true) {
    auto end = std::min(rest.find_first_of("/\\"), rest.size());
    auto segment = rest.substr(0, end);
    if (segment == "..") {
      return std::unexpected(invalid_input("window-state namespace traverses its config root"));
    }
    if (!segment.empty() && segment != ".") relative /= std::string(segment);
    if (end == rest.size()) break;
    rest.remove_prefix(end + 1);
  }
  if (relative.empty()) return std::unexpected(invalid_input(invalid));
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && *xdg != '\0') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr) {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::unexpected(Error(std::errc::no_such_file_or_directory,
                                 "required environment variable HOME is not set"));
  }
  return base / relative;
}

WindowStateManager::WindowStateManager(WindowStateOptions options) : options_(std::move(options)) {
  options_.flags &= state_all;
  auto loaded = [&]() -> Result<void> {
    auto folder = TRY(config_root(options_.namespace_path));
    std::ifstream file(folder / options_.file_name, std::ios::binary);
    if (!file) {
      if (errno == ENOENT) return {};
      return std::unexpected(os_error(errno));
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) return std::unexpected(os_error(errno));
    return load_from_json(bytes.str());
  }();
  if (!loaded)
    log::error(log_target, "failed to load window state", {{"error", loaded.error().full()}});
}

Result<void> WindowStateManager::load_from_json(std::string_view bytes) {
  auto document = TRY(json::parse(bytes));
  const auto* object = document.if_object();
  if (object == nullptr) {
    return std::unexpected(Error(json::Fault::shape, "invalid type: expected a map"));
  }
  for (const auto& entry : *object) {
    if (!entry.value().is_object()) {
      return std::unexpected(Error(
          json::Fault::shape,
          std::format("invalid type: expected a map for `{}`", std::string_view(entry.key()))));
    }
  }
  for (const auto& entry : *object) put(entry.key(), read_state(entry.value().get_object()));
  return {};
}

std::string_view WindowStateManager::mapped(std::string_view label) const {
  for (const auto& mapping : options_.label_map) {
    if (mapping.label == label) return mapping.target;
  }
  return label;
}

bool WindowStateManager::should_track(std::string_view label) const {
  auto target = mapped(label);
  if (!options_.allowed_labels.empty() && !contains(options_.allowed_labels, target)) {
    return false;
  }
  if (contains(options_.denied_labels, target)) return false;
  return options_.filter ? options_.filter(target) : true;
}

std::optional<std::pair<WindowState, std::uint32_t>> WindowStateManager::tracked_state(
    std::string_view label, std::uint32_t flags) const {
  if (!should_track(label)) return std::nullopt;
  return std::pair{get(label).value_or(WindowState{}), flags & options_.flags & state_all};
}

bool WindowStateManager::should_restore_initially(std::string_view label) const {
  return should_track(label) && !contains(options_.skip_initial_labels, mapped(label));
}

bool WindowStateManager::shown_by_application(std::string_view label) const {
  return contains(options_.shown_by_application, mapped(label));
}

std::optional<WindowState> WindowStateManager::get(std::string_view label) const {
  auto target = mapped(label);
  for (const auto& [stored, state] : states_) {
    if (stored == target) return state;
  }
  return std::nullopt;
}

void WindowStateManager::put(std::string_view label, const WindowState& state) {
  auto target = mapped(label);
  for (auto& [stored, existing] : states_) {
    if (stored == target) {
      existing = state;
      return;
    }
  }
  states_.emplace_back(std::string(target), state);
}

std::string WindowStateManager::to_json() const {
  std::string out = "{";
  for (const auto& [label, state] : states_) {
    if (out.size() > 1) out += ',';
    json_text::write_string(out, label);
    std::format_to(std::back_inserter(out),
                   R"(:{{"width":{},"height":{},"x":{},"y":{},"maximized":{},"visible":{},)"
                   R"("decorated":{},"fullscreen":{}}})",
                   state.width, state.height, state.x, state.y, state.maximized, state.visible,
                   state.decorated, state.fullscreen);
  }
  out += '}';
  return out;
}

Result<void> WindowStateManager::save() const {
  auto folder = TRY(config_root(options_.namespace_path));
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (failure) return std::unexpected(os_error(failure.value()));
  return files::write_atomic(folder / options_.file_name, to_json());
}

bool WindowStateManager::restore(runtime::WindowHost& host, const WindowState& state,
                                 std::uint32_t flags) {
  if (state.is_default()) return false;
  if (flags & state_decorations) host.set_decorations(state.decorated);
  if ((flags & state_size) && state.width != 0 && state.height != 0) {
    host.set_size(state.width, state.height);
  }
  if (flags & state_position) {
    auto width = state.width, height = state.height;
    if (width == 0 || height == 0) {
      auto current = host.dimensions().value_or(std::pair<std::uint32_t, std::uint32_t>{0, 0});
      if (width == 0) width = current.first;
      if (height == 0) height = current.second;
    }
    if (host.geometry_intersects_display(state.x, state.y, width, height)) {
      host.set_position(state.x, state.y);
    }
  }
  if ((flags & state_maximized) && state.maximized) host.maximize();
  if (flags & state_fullscreen) host.set_fullscreen(state.fullscreen);
  if ((flags & state_visible) && state.visible) {
    host.show();
    host.set_focus();
  }
  return true;
}

WindowState WindowStateManager::snapshot(runtime::WindowHost& host, const WindowState& base,
                                         std::uint32_t flags) {
  WindowState state = base;
  bool minimized = host.is_minimized();
  bool maximized = host.is_maximized();
  if (flags & state_maximized) state.maximized = maximized;
  if (flags & state_fullscreen) state.fullscreen = host.is_fullscreen();
  if (flags & state_decorations) state.decorated = host.is_decorated();
  if (flags & state_visible) state.visible = host.is_visible();
  if (!minimized && !maximized) {
    if (flags & state_position) {
      if (auto position = host.position()) std::tie(state.x, state.y) = *position;
    }
    if (flags & state_size) {
      if (auto size = host.dimensions(); size && size->first != 0 && size->second != 0) {
        std::tie(state.width, state.height) = *size;
      }
    }
  }
  return state;
}

}  // namespace ravu::host
