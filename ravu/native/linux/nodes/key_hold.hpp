#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"

// Keys that follow a shortcut wait for the runtime to answer it. A shortcut's action may move the
// focus (a search field, a palette, a note), and that arrives only with the batch that answers
// its event; a key typed before then would otherwise reach the old focus, where the window's
// shortcuts take it. So from a shortcut's press until the batch that answers it, every key event
// of the window is kept in order, and then handed to GTK again as it came, to the focus that the
// answer left. An answer may instead pass the keys on to another window that is on its way (a
// message being written): they are kept until that window has the keyboard and then go, before
// the keys it gets itself, to its focused control. A window that closes with such keys (a message
// put away, its keys meant for the main window) stays on screen, out of the window registry,
// until they have gone through it, and the window they go to is brought to the front to take
// them. A focus the answer asks for may have to wait until its widget is on screen (a search
// field that the same answer shows): the keys then wait for that focus too, so that none reaches
// the old focus in between. A key that comes while the focus is on a control no longer on screen
// (a list whose popover has just closed) waits, with the keys after it, until the focus is back
// on screen. Keys whose answer, focus or window does not come within a few seconds of the
// program's running are dropped, never handed to the focus they were not meant for; a program
// that was stopped or starved meanwhile keeps them, keys passed to another window wait for it as
// long as it takes to be built and put on screen, and they wait on while the person types. Main
// thread only.
namespace ravu::native::nodes {

class UiState;

using gtk::FreeEvent;

// The key hold of one window, owned by its UI state.
struct KeyHold {
  gtk::Ref<GtkEventController> controller;  // Capture phase, the window's first.
  gtk::Ref<GtkEventController> forwarder;   // Right after it: hands a key to another window.
  std::uint64_t waiting = 0;                // The hold whose answer is awaited; 0 for none.
  std::uint64_t last = 0;
  std::deque<std::unique_ptr<GdkEvent, FreeEvent>> held;
  GdkEvent* replaying = nullptr;
  GdkEvent* taken = nullptr;              // The key event being handled, when the hold has kept it.
  std::optional<std::string> passing_to;  // The label of the window the held keys go to.
  UiState* handing_to = nullptr;          // While a held key goes to that window: its state.
  gtk::Source limit;         // Drops the keys when no answer, focus or window comes for them.
  unsigned limit_steps = 0;  // The steps of the limit still to run.
  gtk::Source settle;        // Lets the rest go once the focus that a key moved is laid out.
  gtk::Source take;          // Takes the keys passed to this window once it has become active.
  unsigned settle_tries = 0;
  bool focus_pending = false;  // The last focus asked for waits for its widget to be shown.
  bool for_focus = false;      // An answered hold goes on until that focus is placed.
  bool shown = false;          // The window has been on screen.
  // The hidden control that had the focus when keys last stopped waiting for it to come back on
  // screen; only compared, never used.
  const void* hidden_focus_left = nullptr;
  // The hold's handlers on the window's popovers and dialogs, and their controllers, which take
  // keys only while the hold does.
  std::vector<gtk::Connection> popovers;
  std::vector<gtk::WeakRef<GtkEventController>> popover_watches;
  // The hold number sent with the last text typed into a field, until the runtime answers it.
  std::uint64_t changed = 0;
};

// Puts the hold's controller on the window, before any other of ours.
void install_key_hold(UiState& state);
// The window has just got a controller of its own: the hold's go back ahead of it, so that no key
// reaches that controller before the hold has seen it.
void keep_key_hold_first(UiState& state);
// Takes the hold's controller off the window and drops what it held.
void remove_key_hold(UiState& state);
// Whether the key event that the window is handling has been kept by the hold, or goes to another
// window: the toolkit still shows it to the window's other controllers of the same phase, and
// none of them may act on it (a shortcut would run ahead of the keys typed before it).
bool key_taken(const UiState& state);
// Starts holding the window's keys; the number the event's answer names.
std::uint64_t hold_keys(UiState& state);
// A batch answered the holds up to `answered`: the held keys go on, up to the next hold that one
// of them starts; with `to`, they go to the window of that label instead, once it has the
// keyboard.
void keys_answered(UiState& state, std::uint64_t answered, std::optional<std::string> to);
// The window may have just got the keyboard or a new focus: the keys other windows pass to it go
// to its focused control now, when it has one.
void take_passed_keys(UiState& state);
// The window has just become active, inside the toolkit's handling of the focus change: the keys
// passed to it go from the main loop, once that handling is over, as `take_passed_keys`. Keys
// typed to it meanwhile wait behind them.
void became_active(UiState& state);
// Whether keys typed to the window are on their way to another window through its surface: it
// passes the keys it holds on, or another window holds some of them still to hand on.
bool keys_on_their_way(const UiState& state);
// The window is going with keys on their way: the window it passes them to is brought to the
// front, to take the keyboard and with it the keys.
void hand_keys_on(UiState& state);
// The window's focus moved: when it is in a popover or a dialog, the hold watches that popover's
// or dialog's keys too.
void focus_moved(UiState& state);
// The person changed a field's text: the number the change's event carries, whose answer a key
// that moves the focus waits for, with the keys after it.
std::uint64_t field_changed(UiState& state);
// The focus asked for waits for its widget; the keys of an answered hold wait with it.
void focus_deferred(UiState& state);
// The focus asked for is placed, or its widget went: held keys go on.
void focus_settled(UiState& state);

}  // namespace ravu::native::nodes
