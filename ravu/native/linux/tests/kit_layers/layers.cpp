/*
 * Measures one widget's rectangle against another for the layer tests, giving a zero rectangle
 * when GTK cannot relate them.
 */
#include "ravu/native/linux/tests/kit_layers/layers.hpp"

namespace ravu::native::testing {

graphene_rect_t bounds_in(GtkWidget* widget, GtkWidget* other) {
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, 0, 0);
  if (!gtk_widget_compute_bounds(widget, other, &bounds)) return GRAPHENE_RECT_INIT(0, 0, 0, 0);
  return bounds;
}

}  // namespace ravu::native::testing
