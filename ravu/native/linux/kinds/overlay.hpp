#pragma once

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// Layers over the content of a row or column: the "overlay" kind, a centred layer or a side panel,
// and the layout that the row or column puts on the box holding its content once it has one.
// Main thread only.
namespace ravu::native::kinds {

// Places an "overlay" child over the parent's content: the box holding the parent's content box
// takes the overlaid layout (its first child is the content, every later one a layer) and the
// overlay's outer widget after the content. False, and nothing done, for any other child.
bool place_overlay(nodes::Node& parent, nodes::Node& child);

// Dims the content of a box under the overlaid layout by its dimming layers: opacity 1 - 0.6 x the
// strongest of them (1 for a shown plain dimming overlay, its progress for a sliding side panel).
void overlaid_dim(GtkWidget* container);

}  // namespace ravu::native::kinds
