#pragma once

#include <cstdint>
#include <deque>
#include <memory>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/source.hpp"

// Keys that follow a shortcut wait for the runtime to answer it. A shortcut's action may move the
// focus (a search field, a palette, a note), and that arrives only with the batch that answers
// its event; a key typed before then would otherwise reach the old focus, where the window's
// shortcuts take it. So from a shortcut's press until the batch that answers it, every key event
// of the window is kept in order, and then handed to GTK again as it came, to the focus that the
// answer left. Main thread only.
namespace ravu::native::nodes {

class UiState;

struct FreeEvent {
  void operator()(GdkEvent* event) const noexcept { gdk_event_unref(event); }
};

// The key hold of one window, owned by its UI state.
struct KeyHold {
  gtk::Ref<GtkEventController> controller;  // Capture phase, the window's first.
  std::uint64_t waiting = 0;                // The hold whose answer is awaited; 0 for none.
  std::uint64_t last = 0;
  std::deque<std::unique_ptr<GdkEvent, FreeEvent>> held;
  GdkEvent* replaying = nullptr;
  gtk::Source limit;  // Lets the keys go when no answer comes.
};

// Puts the hold's controller on the window, before any other of ours.
void install_key_hold(UiState& state);
// Takes the hold's controller off the window and drops what it held.
void remove_key_hold(UiState& state);
// Starts holding the window's keys; the number the event's answer names.
std::uint64_t hold_keys(UiState& state);
// A batch answered the holds up to `answered`: the held keys go on, up to the next hold that one
// of them starts.
void keys_answered(UiState& state, std::uint64_t answered);

}  // namespace ravu::native::nodes
