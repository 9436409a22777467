#pragma once

#include <gtk/gtk.h>

// What other kinds ask of the dialog that holds them. Main thread only.
namespace ravu::native::kinds {

// The button that Enter presses in the dialog, or else the window, around the widget; none when
// there is no such button.
GtkWidget* default_around(GtkWidget* widget);

// The confirm button of the dialog that holds the widget, when Enter in that dialog confirms it
// (its confirm is not destructive); null otherwise, and for a widget in no dialog.
GtkWidget* dialog_confirm_on_enter(GtkWidget* inside);

}  // namespace ravu::native::kinds
