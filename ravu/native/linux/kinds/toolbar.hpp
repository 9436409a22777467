#pragma once

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// The toolbar's services to other kinds: which nodes sit in a bar, and the box that gives a slot
// child its preferred width. Main thread only.
namespace ravu::native::kinds {

// Whether the node is a "start", "center", "end" or "bottom" slot.
bool is_bar_slot(const nodes::Node& node);
// Whether some ancestor of the node is a start, centre or end slot of a "toolbar".
bool in_toolbar(const nodes::Node& node);
// Whether the node's layout parent is a start, centre or end slot of a "toolbar".
bool bar_text(const nodes::Node& node);

// The child's widget in a box that asks for the "width" metric of the child's props as its
// natural width, gives up to that width and never less than the child's minimum; the widget
// itself when the child has no "width".
GtkWidget* slot_width_wrapped(const nodes::Node& child, GtkWidget* widget);

}  // namespace ravu::native::kinds
