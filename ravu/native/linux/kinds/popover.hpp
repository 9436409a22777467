#pragma once

#include <gtk/gtk.h>

// Floating surfaces: the popover the runtime opens through "open", pointing at an anchor node or
// floating near the window's top, and the context popover of a row or column. Main thread only.
namespace ravu::native::kinds {

// Shifts the popover sideways so that its content keeps the control gap from both window edges,
// the left one winning when the window is too narrow.
void popover_fit_width(GtkPopover* popover);

// Without a compositor the room a popover keeps for its shadow and its arrow is drawn opaque, a
// box around its own: marks the popover to be drawn with an edge alone then, and no arrow. Every
// popover the runtime makes, or takes from a toolkit control, goes through it.
void mark_uncomposited(GtkWidget* popover);

// Whether the popover was marked so; an arrow given later must not undo it.
bool is_uncomposited(GtkWidget* popover);

// The horizontal offset that keeps content of width `content` whose unshifted left edge is at
// `left` inside a root of width `root`, with `gap` on both sides.
int fit_offset(double left, double content, double root, double gap);

}  // namespace ravu::native::kinds
