#pragma once

#include "ravu/native/linux/nodes/node.hpp"

// When a window shows its focus rings. GTK draws a ring only while the window's focus-visible is
// set: a key that moves the focus sets it, and GTK lets it go some three seconds after the last
// key. A key that moves nothing (a letter typed in a field, Space on a button) does not bring it
// back, nor does a focus that the application moves; a press of the pointer leaves it. So a person
// who pauses, to read or to think of a name, goes on with the keys on a control that shows no ring.
// Here a window keeps its rings while the keyboard is in use: every key but a lone modifier shows
// them, and they stay until a press of the pointer or a touch hides them. Main thread only.
namespace ravu::native::nodes {

// Watches the window's gestures and keeps its rings as above; run once, as its UI state is made.
// The controller and the handler go with the state.
void watch_focus_rings(UiState& state);
// A focus that the application moves after a key shows where the keyboard is now.
void show_focus_after_keys(UiState& state);

}  // namespace ravu::native::nodes
