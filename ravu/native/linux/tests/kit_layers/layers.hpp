#pragma once

#include <gtk/gtk.h>

#include "ravu/native/linux/tests/support/animations.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"
#include "ravu/native/linux/tests/support/pointer.hpp"

// What the tests of layers and transitions share: GTK's animation setting for the length of a
// test, bounds between widgets, and real pointer input. Main thread only.
namespace ravu::native::testing {

// The widget's bounds in the coordinates of `other`; an empty rectangle when they cannot be
// compared.
graphene_rect_t bounds_in(GtkWidget* widget, GtkWidget* other);

}  // namespace ravu::native::testing
