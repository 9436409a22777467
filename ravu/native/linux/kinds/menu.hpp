#pragma once

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// What other kinds may do with a mounted "menu" node, such as a list row opening its row menu.
// Main thread only.
namespace ravu::native::kinds {

// The menu's popover once it has been made, else null.
GtkPopover* menu_popover(nodes::Node& menu);
// Opens the menu as a press of its button would; `for_row`, for the row it sits in (the menu key,
// a secondary click), which takes the focus back when the menu closes.
void menu_popup(nodes::Node& menu, bool for_row = false);

}  // namespace ravu::native::kinds
