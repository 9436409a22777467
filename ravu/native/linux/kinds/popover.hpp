#pragma once

#include <gtk/gtk.h>

// Floating surfaces: the popover the runtime opens through "open", pointing at an anchor node or
// floating near the window's top, and the context popover of a row or column. Main thread only.
namespace ravu::native::kinds {

// Shifts the popover sideways so that its content keeps the control gap from both window edges,
// the left one winning when the window is too narrow.
void popover_fit_width(GtkPopover* popover);

// The horizontal offset that keeps content of width `content` whose unshifted left edge is at
// `left` inside a root of width `root`, with `gap` on both sides.
int fit_offset(double left, double content, double root, double gap);

}  // namespace ravu::native::kinds
