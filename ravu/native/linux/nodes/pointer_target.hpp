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
// next press follow what is on screen. The motion is kept through a click, for what the click
// brings up; nothing is handed while a button is held, and one motion or click is handed a few
// times at most. A popover is a surface of its own, and one that opens under a pointer at rest
// learns of it only by the pointer's entry, before its content has a place: it keeps that entry
// as the window keeps a motion, and hands it again once its content is drawn. Main thread only.
namespace ravu::native::nodes {

class UiState;

// The watch of the pointer over one window or popover, owned by the window's UI state or by the
// popover.
struct PointerTarget {
  GtkWidget* native = nullptr;  // the window or popover watched
  gtk::Ref<GtkEventController> watch;
  // The last motion, or entry, with no button held, and the widget it found; none once the
  // pointer moves with a button held or leaves. It is kept through a click.
  std::unique_ptr<GdkEvent, FreeEvent> motion;
  gtk::WeakRef<GtkWidget> found;
  // Whether a button or a touch is down, and how often the motion has been handed again since it
  // came or since the last press.
  bool held = false;
  int replays = 0;
  gtk::Connection events, realized, frames;
  gtk::Source again;
};

// Starts the watch on the state's window; it ends with `stop_pointer_target`.
void keep_pointer_target(UiState& state);
void stop_pointer_target(UiState& state);
// Starts the same watch on a popover, which owns it and ends it as it goes.
void keep_popover_pointer_target(GtkWidget* popover);

}  // namespace ravu::native::nodes
