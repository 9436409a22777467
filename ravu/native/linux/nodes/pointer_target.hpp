#pragma once

#include <memory>
#include <vector>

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
// next press follow what is on screen. The motion is kept through a click, for what the click
// brings up; nothing is handed while a button is held, and one motion or click is handed a few
// times at most. A motion where the pointer already was, handed again or the toolkit's own, does
// not bring up the overlay scrollbars under it. Main thread only.
namespace ravu::native::nodes {

class UiState;

// The window's watch of its pointer, owned by its UI state.
struct PointerTarget {
  gtk::Ref<GtkEventController> watch;
  // The last motion with no button held, and the widget it found; none once the pointer moves
  // with a button held or leaves. It is kept through a click.
  std::unique_ptr<GdkEvent, FreeEvent> motion;
  gtk::WeakRef<GtkWidget> found;
  // Whether a button or a touch is down, and how often the motion has been handed again since it
  // came or since the last press.
  bool held = false;
  int replays = 0;
  gtk::Connection realized, frames;
  gtk::Source again;
  // The scrolled windows' own motion watches that sit out a motion where the pointer already was,
  // until it has been handled.
  std::vector<gtk::Ref<GtkEventController>> indicators;
  gtk::Source release;
};

// Starts the watch on the state's window; it ends with `stop_pointer_target`.
void keep_pointer_target(UiState& state);
void stop_pointer_target(UiState& state);

}  // namespace ravu::native::nodes
