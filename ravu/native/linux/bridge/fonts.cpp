/*
 * Reads the desktop's monospace font from Adwaita's style manager and reports it as a family and a
 * size in points. The same reader serves direct calls and the change watch, which passes the
 * result on to the framework.
 */
#include <adwaita.h>
#include <pango/pangocairo.h>

#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/gtk/signal.hpp"

namespace {

ravu::gtk::Connection& font_watch() {
  static ravu::gtk::Connection connection;
  return connection;
}

struct FreeDescription {
  void operator()(PangoFontDescription* description) const noexcept {
    pango_font_description_free(description);
  }
};

}  // namespace

void RavuFontsStart() {
  // A repeated start keeps the connection it has.
  if (font_watch().connected()) return;
  font_watch() = ravu::gtk::Connection::connect(
      adw_style_manager_get_default(), "notify::monospace-font-name",
      [](AdwStyleManager*, GParamSpec*) {
        auto forward = [](void*, const char* family, double points) {
          ravu_on_system_monospace_font_changed(family, points);
          return true;
        };
        if (!RavuSystemMonospaceFont(forward, nullptr)) {
          g_warning("could not read the changed system monospace font");
        }
      });
}

void RavuFontsStop() { font_watch().disconnect(); }

bool RavuSystemMonospaceFont(bool (*callback)(void*, const char*, double), void* data) {
  if (callback == nullptr || gdk_display_get_default() == nullptr) return false;
  const char* name = adw_style_manager_get_monospace_font_name(adw_style_manager_get_default());
  if (name == nullptr) return false;
  std::unique_ptr<PangoFontDescription, FreeDescription> description(
      pango_font_description_from_string(name));
  const char* family = pango_font_description_get_family(description.get());
  // Pango counts in units of 1/PANGO_SCALE, so 11264 becomes 11.
  double size =
      static_cast<double>(pango_font_description_get_size(description.get())) / PANGO_SCALE;
  // An absolute size is in device units, not points: at a resolution of 96, 16 becomes 16 * 72 /
  // 96 = 12.
  if (pango_font_description_get_size_is_absolute(description.get())) {
    auto* map = PANGO_CAIRO_FONT_MAP(pango_cairo_font_map_get_default());
    size = size * 72.0 / pango_cairo_font_map_get_resolution(map);
  }
  // A name without a size yields 0 and is refused here.
  if (family == nullptr || *family == '\0' || size <= 0) return false;
  // The family belongs to the description, so the callback must copy it to keep it.
  return callback(data, family, size);
}
