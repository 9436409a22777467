#pragma once

#include <adwaita.h>

#include "ravu/native/linux/nodes/node.hpp"

// What the split and pane kinds tell the window's bars and toolbars. Main thread only.
namespace ravu::native::kinds {

// Whether no shown sibling lies before (or, with `before` false, after) the pane at any level of
// enclosing panes: the pane is at that edge of the window.
bool pane_at_edge(const nodes::Node& pane, bool before);
// The toolbar view and the overlay of a mounted pane (for its toolbars' bars); null otherwise.
AdwToolbarView* pane_toolbar_view(const nodes::Node& pane);
GtkOverlay* pane_overlay(const nodes::Node& pane);

}  // namespace ravu::native::kinds
