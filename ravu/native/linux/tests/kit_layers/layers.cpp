#include "ravu/native/linux/tests/kit_layers/layers.hpp"

namespace ravu::native::testing {

Animations::Animations(bool on) {
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", on, nullptr);
}

Animations::~Animations() {
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
}

graphene_rect_t bounds_in(GtkWidget* widget, GtkWidget* other) {
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, 0, 0);
  if (!gtk_widget_compute_bounds(widget, other, &bounds)) return GRAPHENE_RECT_INIT(0, 0, 0, 0);
  return bounds;
}

}  // namespace ravu::native::testing
