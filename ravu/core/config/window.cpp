/*
 * Derives the settings a window is created with: tray entries have configured values overwritten
 * on a copy, others come back unchanged.
 */
#include "ravu/core/config/window.hpp"

namespace ravu::config {

WindowConfig WindowConfig::effective() const {
  WindowConfig window = *this;
  if (window.tray_window) {
    window.visible = false;
    window.center = false;
    window.decorations = false;
    window.resizable = false;
    window.fullscreen = false;
    window.titlebar_overlay = false;
    window.hide_on_close = true;
  }
  return window;
}

}  // namespace ravu::config
