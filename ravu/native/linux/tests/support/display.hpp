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

// Saves the X screen as a PNG file; false when the screenshot could not be taken.
bool save_screenshot(const std::string& path);

}  // namespace ravu::native::testing
