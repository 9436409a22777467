/*
 * Switches animations through the default GtkSettings object, which exists only once GTK has a
 * display, so ensure_display must come first.
 */
#include "ravu/native/linux/tests/support/animations.hpp"

#include <gtk/gtk.h>

namespace ravu::native::testing {

Animations::Animations(bool on) {
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", on, nullptr);
}

Animations::~Animations() {
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
}

}  // namespace ravu::native::testing
