#pragma once

#include <gtk/gtk.h>

#include "ravu/native/linux/nodes/node.hpp"

// The window's shortcuts as other kinds reach them. Main thread only.
namespace ravu::native::kinds {

// A key that nothing in one of the window's popovers took: runs the window's ordinary shortcut of
// that key when the key is held with Ctrl or Alt, as it would run outside the popover, and says
// whether one ran. A key without them never runs one, since typing in a popover is its own.
// `keys` is the popover's controller that is handling the key.
bool popover_shortcut(nodes::UiState& state, GtkEventController* keys, guint key, guint keycode,
                      GdkModifierType modifiers);

}  // namespace ravu::native::kinds
