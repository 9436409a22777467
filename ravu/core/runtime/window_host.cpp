/*
 * Turns a window's creation settings into host calls, making a call only where a setting asks for
 * something, so an unset one leaves the host's state as it is.
 */
#include "ravu/core/runtime/window_host.hpp"

#include "ravu/core/config/window.hpp"

namespace ravu::runtime {

void apply_window_config(const config::WindowConfig& settings, WindowHost& host) {
  if (settings.theme == "dark") host.set_theme(Theme::dark);
  if (settings.theme == "light") host.set_theme(Theme::light);
  if (!settings.menu_visible) host.set_menu_visible(false);
  // The coordinates are optionals, so y = 40 alone moves to (0, 40).
  if (settings.x || settings.y) host.set_position(settings.x.value_or(0), settings.y.value_or(0));
  if (settings.fullscreen) host.set_fullscreen(true);
  if (settings.always_on_top) host.set_always_on_top(true);
  if (settings.min_width || settings.min_height) {
    host.set_min_size(settings.min_width.value_or(0), settings.min_height.value_or(0));
  }
  if (settings.max_width || settings.max_height) {
    host.set_max_size(settings.max_width.value_or(0), settings.max_height.value_or(0));
  }
}

}  // namespace ravu::runtime
