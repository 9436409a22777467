#pragma once

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// Content that appears on demand: a row or column with "appear" "hover" stays collapsed and
// transparent until the list row (or grid child) around it is hovered, selected or holds the
// focus, or a menu of that row is open; it then grows and fades in over 120 ms, and collapses over
// 80 ms when that ends. Main thread only.
namespace ravu::native::kinds {

// Makes the node's outer widget appear on demand; the state lives with the widget.
void appear_install(nodes::Node& node);
// Decides again whether the widget and every appearing widget under it should show: a row's menu
// opening or closing changes that without changing the row's own state.
void appears_sync(GtkWidget* widget);

}  // namespace ravu::native::kinds
