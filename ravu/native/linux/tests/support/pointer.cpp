/*
 * Converts a point in a widget step by step into a position on the X screen and has xdotool move
 * or click the real pointer there. Each step that fails makes the call return false.
 */
#include "ravu/native/linux/tests/support/pointer.hpp"

#include <string>
#include <vector>

#include <gdk/x11/gdkx.h>

#include "platform/tests/support/child.hpp"

namespace ravu::native::testing {
namespace {

// Runs xdotool with the arguments on the tests' X server.
bool xdotool(std::vector<std::string> arguments) {
  // The program's name goes first, as in any argument list. A failed start and a non-zero exit
  // both count as false.
  arguments.insert(arguments.begin(), "xdotool");
  auto ran = platform::run_collecting(arguments, {}, {2});
  return ran && ran->status == 0;
}

}  // namespace

bool pointer_to(WindowDriver& driver, GtkWidget* widget, double x, double y) {
  auto* window = GTK_WIDGET(driver.window());
  auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // A window that is not realized has no surface yet, and only an X11 surface has the window id
  // needed below.
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return false;
  graphene_point_t at;
  auto from = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  if (!gtk_widget_compute_point(widget, window, &from, &at)) return false;
  double dx = 0, dy = 0;
  // The surface can be larger than the window's content, for instance by its shadow. A point at
  // (10, 20) with an offset of (14, 12) is at (24, 32) on the surface; if that lies at (100, 50)
  // on the screen, the pointer goes to (124, 82).
  gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
  // The X11 backend is deprecated as a whole; the private X server of the tests needs it.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  auto xid = gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
  int root_x = 0, root_y = 0;
  Window child = 0;
  XTranslateCoordinates(display, xid, DefaultRootWindow(display), static_cast<int>(at.x + dx),
                        static_cast<int>(at.y + dy), &root_x, &root_y, &child);
  // With --sync xdotool waits for the move to happen, so a click that follows lands on the new
  // position.
  return xdotool({"mousemove", "--sync", std::to_string(root_x), std::to_string(root_y)});
}

bool click_at(WindowDriver& driver, GtkWidget* widget, double x, double y, int button) {
  return pointer_to(driver, widget, x, y) && click_in_place(button);
}

bool click_in_place(int button) { return xdotool({"click", std::to_string(button)}); }

}  // namespace ravu::native::testing
