#pragma once

#include <gtk/gtk.h>

#include "ravu/native/linux/tests/support/driver.hpp"

// Real pointer input through the tests' X server, for what only a real press and release shows.
// Main thread only.
namespace ravu::native::testing {

// Moves the real pointer to the point (in the widget's coordinates) of the driver's window.
bool pointer_to(WindowDriver& driver, GtkWidget* widget, double x, double y);
// Moves the pointer there and clicks the button (1 primary, 3 secondary).
bool click_at(WindowDriver& driver, GtkWidget* widget, double x, double y, int button = 1);
// Clicks the button where the pointer is, without moving it.
bool click_in_place(int button = 1);

}  // namespace ravu::native::testing
