#pragma once

#include <gtk/gtk.h>

// The kit's menu button: a toggle button and the popover menu it opens, both children of the
// widget itself. Unlike the toolkit's menu button it lets a list row open the menu (a secondary
// click, a long press, the menu key) by setting the toggle, and keeps the menu's focus and size
// to the toggle. The toggle is the one control that a screen reader reads: a button that has a
// menu, named by the menu kind, while the widget around it is a plain container. The menu kind
// owns what the toggle shows and when the menu is rebuilt. Main thread only.
namespace ravu::native::kinds {

// A new row menu (floating) with its toggle and no popover yet.
GtkWidget* row_menu_new();
// The row menu's toggle: its first child, which shows the face and carries the accessible name.
GtkToggleButton* row_menu_toggle(GtkWidget* row_menu);
// Shows the face on the toggle, followed by a downward arrow when `arrow`, as a menu whose face
// is words says that it opens a menu.
void row_menu_set_face(GtkWidget* row_menu, GtkWidget* face, bool arrow);
// The popover once a model was given, else null.
GtkPopover* row_menu_popover(GtkWidget* row_menu);
// Gives the popover the model, making a popover menu on the first call (`row_menu_set_popover`).
void row_menu_set_model(GtkWidget* row_menu, GMenuModel* model);
// Takes the popover that the toggle opens, once: it hangs below the row menu, is named by the
// toggle, and sets the toggle inactive when it closes.
void row_menu_set_popover(GtkWidget* row_menu, GtkWidget* popover);
// Pops the popover up or down and says so in the toggle's expanded state; the toggle's "toggled"
// handler calls it.
void row_menu_show(GtkWidget* row_menu, bool open);

}  // namespace ravu::native::kinds
