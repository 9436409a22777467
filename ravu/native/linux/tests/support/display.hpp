#pragma once

#include <string>
#include <vector>

#include <gtk/gtk.h>

// A private desktop for the tests of the GTK layer: an X server and a session bus of this test
// process, and a GLib log that fails the running test on a critical, an error or a style-sheet
// parse error. Main thread only.
namespace ravu::native::testing {

// Starts the private X server and session bus on first use, points DISPLAY and
// DBUS_SESSION_BUS_ADDRESS at them, initialises GTK and installs the log writer. Both servers end
// with the process.
void ensure_display();

// The address of the private session bus.
const std::string& session_bus_address();

// Forgets the messages logged so far.
void clear_log();
// Whether a message logged since the last `clear_log`, at warning level and below, contains the
// text.
bool logged_contains(const std::string& text);

// The mean luminance (0 black to 1 white) of the widget as GTK draws it now.
double mean_luminance(GtkWidget* widget);

// The relative luminance (0 to 1, as contrast ratios count it) of each pixel of a widget as GTK
// drew it, row by row, in the widget's coordinates.
struct Pixels {
  int width = 0;
  std::vector<double> luminance;
  // The pixel's luminance; -1 outside the picture.
  double at(int x, int y) const;
  // The most common luminance in the rectangle: its fill, whatever glyphs lie on it; -1 when the
  // rectangle holds no pixel.
  double fill(const graphene_rect_t& area) const;
};
Pixels drawn_pixels(GtkWidget* widget);

// The relative luminance of a colour, its alpha aside.
double relative_luminance(const GdkRGBA& color);

// The contrast ratio of two relative luminances, 1 to 21.
double contrast_ratio(double a, double b);

// Saves the X screen as a PNG file; false when the screenshot could not be taken.
bool save_screenshot(const std::string& path);

}  // namespace ravu::native::testing
