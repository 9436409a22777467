#pragma once

#include <memory>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"
#include "ravu/native/linux/nodes/key_hold.hpp"

// A press goes where the pointer is drawn over. The toolkit aims a press at the widget that the
// last motion of the pointer found, so a widget that comes up under a pointer at rest (a toast, an
// overlay, a row moved into place) would let the press through to what lay there before. After
// each frame the window looks again at the point where the pointer last moved, and when another
// widget is drawn there now, it hands the toolkit that motion once more, so that hover and the
// next press follow what is on screen. Main thread only.
namespace ravu::native::nodes {

class UiState;

// The window's watch of its pointer, owned by its UI state.
struct PointerTarget {
  gtk::Ref<GtkEventController> watch;
  // The last motion with no button held, and the widget it found; none once a button is pressed
  // or the pointer has left.
  std::unique_ptr<GdkEvent, FreeEvent> motion;
  gtk::WeakRef<GtkWidget> found;
  gtk::Connection realized, frames;
  gtk::Source again;
};

// Starts the watch on the state's window; it ends with `stop_pointer_target`.
void keep_pointer_target(UiState& state);
void stop_pointer_target(UiState& state);

}  // namespace ravu::native::nodes
