#include "ravu/native/linux/nodes/key_hold.hpp"

#include <algorithm>
#include <vector>

#include <X11/Xlib.h>
#include <adwaita.h>
#include <gdk/x11/gdkx.h>

#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/nodes/node.hpp"

namespace ravu::native::nodes {
namespace {

// How long keys wait for the answer to the key that started holding them, and then for the focus
// that the answer asks for. A runtime under load may take seconds to answer; the keys are meant
// for where its answer puts the focus, never for the focus they would find now, where letters run
// the window's shortcuts. So when neither comes in time (an event the runtime dropped), they are
// dropped too.
constexpr unsigned kLimitMs = 10000;
// How long keys passed on wait for their window when none is being built, and for it to take the
// keyboard once it is on screen, from the last of them: a window that takes longer is not coming,
// or the desktop keeps the keyboard from it, and the person, who sees that window without the
// words, has stopped typing. Until the window is on screen (it may wait for a page that a loaded
// machine is slow to start, or for a window manager slow to put it up) the keys wait for it
// however long that takes, and so they do while the person types on.
constexpr unsigned kPassLimitMs = 5000;
// The limits count the time the program ran, in steps: a step that comes late (the program was
// stopped, or a loaded machine gave it no time) counts as one, so that keys are never dropped
// for a wait that the program did not spend running.
constexpr unsigned kLimitStepMs = 250;
// How long the keys after one that moves the focus wait, so that the window has laid out what
// the key changed (a committed address, say) before the next key looks for the next control;
// a window that has just opened is waited for alike, up to a limit.
constexpr unsigned kSettleMs = 50;
constexpr unsigned kSettleTries = 40;

bool is_key(GdkEvent* event) {
  auto type = gdk_event_get_event_type(event);
  return type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE;
}

bool holding(const KeyHold& hold) {
  return hold.waiting != 0 || hold.for_focus || !hold.held.empty() || hold.passing_to.has_value();
}

bool moves_focus(GdkEvent* event) {
  if (gdk_event_get_event_type(event) != GDK_KEY_PRESS) return false;
  auto key = gdk_key_event_get_keyval(event);
  return key == GDK_KEY_Tab || key == GDK_KEY_KP_Tab || key == GDK_KEY_ISO_Left_Tab ||
         key == GDK_KEY_Return || key == GDK_KEY_KP_Enter;
}

// The state of the window whose surface, or whose popover's, the event came to; null when it is
// gone.
UiState* owner_of(GdkSurface* surface) {
  auto* native = gtk_native_get_for_surface(surface);
  auto* root = native != nullptr ? gtk_widget_get_root(GTK_WIDGET(native)) : nullptr;
  for (auto* state : ui_states()) {
    if (GTK_ROOT(state->window) == root) return state;
  }
  return nullptr;
}

// Whether the window's focus is on a control that is not on screen. A list in a popover that has
// just closed keeps the focus until the toolkit's next frame hands it back to the popover's
// anchor; a key that came in between would reach the hidden list, where a space picks again what
// the list had just picked, and the anchor would never hear it.
bool focus_hidden(UiState& state) {
  auto* focus = gtk_root_get_focus(GTK_ROOT(state.window));
  return focus != nullptr && !gtk_widget_get_mapped(focus) &&
         gtk_widget_get_mapped(GTK_WIDGET(state.window)) &&
         static_cast<const void*>(focus) != state.key_hold.hidden_focus_left;
}

// Whether the window's focus is on screen and laid out, so that a key reaches the control it
// will find there, and Tab finds the next control where it is drawn; a window that has just opened
// has not laid it out, for a frame or two.
bool laid_out(UiState& state) {
  auto* focus = gtk_root_get_focus(GTK_ROOT(state.window));
  return focus == nullptr || (!focus_hidden(state) && gtk_widget_get_width(focus) > 0);
}

void replay(UiState& state);

// A popover's keys pass through the hold only while it holds keys: otherwise they go to the
// popover's controls as they would with no hold at all, Tab among them.
void watch_popovers(UiState& state) {
  auto& hold = state.key_hold;
  const auto phase = holding(hold) || hold.changed != 0 ? GTK_PHASE_CAPTURE : GTK_PHASE_NONE;
  for (const auto& watch : hold.popover_watches) {
    if (auto controller = watch.lock()) {
      gtk_event_controller_set_propagation_phase(controller.get(), phase);
    }
  }
}

void settle_then_replay(UiState& state) {
  state.key_hold.settle = gtk::Source::timeout(kSettleMs, [&state] { replay(state); });
}

// Sends each held key back through its own window's surface as if it came now. A key that
// another window passed on reaches this window's focus through that window's forwarder.
void replay(UiState& state) {
  auto& hold = state.key_hold;
  hold.settle.cancel();
  if (!laid_out(state) && hold.settle_tries++ < kSettleTries) {
    settle_then_replay(state);
    return;
  }
  // A focus that stays hidden all that while is where the keys go, and no later key waits for it.
  if (focus_hidden(state)) hold.hidden_focus_left = gtk_root_get_focus(GTK_ROOT(state.window));
  hold.settle_tries = 0;
  // A key that fires a shortcut starts a new hold, and the rest wait for that one; when its
  // answer passes them on to another window (a replayed Enter that opens a message), they are that
  // window's, and a replay still due here must not hand them to this one.
  while (hold.waiting == 0 && !hold.passing_to && !hold.held.empty()) {
    auto event = std::move(hold.held.front());
    hold.held.pop_front();
    // The kept key goes on: none that the window handles from now on is the one it kept, whether
    // the replay passes through the window's controllers or to a popover that has the keyboard.
    hold.taken = nullptr;
    auto* surface = gdk_event_get_surface(event.get());
    auto* from =
        surface == nullptr || gdk_surface_is_destroyed(surface) ? nullptr : owner_of(surface);
    if (from == nullptr) continue;
    hold.replaying = from->key_hold.replaying = event.get();
    if (from != &state) from->key_hold.handing_to = &state;
    gboolean handled = false;
    g_signal_emit_by_name(surface, "event", event.get(), &handled);
    from = owner_of(surface);
    if (from != nullptr) {
      from->key_hold.handing_to = nullptr;
      from->key_hold.replaying = nullptr;
    }
    hold.replaying = nullptr;
    if (moves_focus(event.get()) && !hold.held.empty()) {
      settle_then_replay(state);
      return;
    }
  }
  watch_popovers(state);
}

// Whether the window stands on the screen where the person sees it. The toolkit calls a window
// shown as soon as it asks for it to be; on X11 the window manager puts it up, and one that a
// loaded desktop keeps waiting may take seconds to. Only called while keys wait for the window.
bool on_screen(const UiState& state) {
  if (!state.key_hold.shown) return false;
  auto* surface = gtk_native_get_surface(GTK_NATIVE(state.window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return true;
  // GTK marks its X11 access deprecated; whether the window manager put the window up is X11's
  // to say.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  auto xid = gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, xid, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Whether the window that the keys are passed to is on its way: it is there but not yet on
// screen, being built or waiting for the desktop to put it up.
bool window_coming(const UiState& state) {
  const auto& to = state.key_hold.passing_to;
  return to && std::ranges::any_of(ui_states(), [&](const UiState* other) {
           return other != &state && other->label == *to && !on_screen(*other);
         });
}

// Runs `give_up` once the program has run for `milliseconds` since, in steps of the limit; while
// `waits_on` says that what the keys wait for is on its way, the count starts again.
void arm_limit(UiState& state, unsigned milliseconds, void (*give_up)(UiState&),
               bool (*waits_on)(const UiState&) = nullptr) {
  auto& hold = state.key_hold;
  hold.limit_steps = milliseconds / kLimitStepMs;
  hold.limit = gtk::Source::timeout(kLimitStepMs, [&state, milliseconds, give_up, waits_on] {
    auto& hold = state.key_hold;
    if (waits_on != nullptr && waits_on(state)) {
      hold.limit_steps = milliseconds / kLimitStepMs;
      return true;
    }
    if (--hold.limit_steps > 0) return true;
    give_up(state);
    return false;
  });
}

void release(UiState& state) {
  state.key_hold.waiting = 0;
  state.key_hold.for_focus = false;
  state.key_hold.limit.cancel();
  replay(state);
}

// The answer, or the focus it asked for, never came: the keys held for it go nowhere, and the
// focus that will not be placed holds no later key.
void give_up_waiting(UiState& state) {
  auto& hold = state.key_hold;
  hold.waiting = 0;
  hold.for_focus = false;
  hold.focus_pending = false;
  hold.changed = 0;
  hold.held.clear();
  hold.taken = nullptr;
  watch_popovers(state);
}

// The window the keys were passed to never came: what was typed for it is dropped, since in this
// window the letters would run its shortcuts.
void give_up_passing(UiState& state) {
  auto& hold = state.key_hold;
  hold.passing_to.reset();
  hold.held.clear();
  hold.taken = nullptr;
  watch_popovers(state);
}

// Hands the key the forwarder holds to the other window as that window would take it: to its
// focused control, then to each control around it, and last to the window itself (Tab moves the
// focus there).
void hand_on(GtkEventControllerKey* keys, UiState& to) {
  auto* widget = gtk_root_get_focus(GTK_ROOT(to.window));
  if (widget == nullptr) widget = GTK_WIDGET(to.window);
  for (; widget != nullptr; widget = gtk_widget_get_parent(widget)) {
    if (gtk_event_controller_key_forward(keys, widget)) return;
  }
}

// Puts the controller on the window in the capture phase, kept in `slot`.
GtkEventController* capture(UiState& state, GtkEventController* controller,
                            gtk::Ref<GtkEventController>& slot) {
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  slot = gtk::Ref<GtkEventController>::share(controller);
  gtk_widget_add_controller(GTK_WIDGET(state.window), controller);
  return controller;
}

void install_forwarder(UiState& state) {
  auto* controller = capture(state, gtk_event_controller_key_new(), state.key_hold.forwarder);
  state.window_signals.push_back(gtk::Connection::connect(
      controller, "key-pressed",
      [&state](GtkEventControllerKey* keys, guint, guint, GdkModifierType) -> gboolean {
        auto* to = state.key_hold.handing_to;
        if (to == nullptr) return false;
        hand_on(keys, *to);
        return true;
      }));
  state.window_signals.push_back(gtk::Connection::connect(
      controller, "key-released",
      [&state](GtkEventControllerKey* keys, guint, guint, GdkModifierType) {
        if (auto* to = state.key_hold.handing_to) hand_on(keys, *to);
      }));
}

// Keeps the key event that came to the window or to one of its popovers while keys are held, or
// while the focus is hidden; whether it did.
bool keep_key(UiState& state, GdkEvent* event) {
  auto& hold = state.key_hold;
  if (!is_key(event)) return false;
  // A key can come to the hold twice, through the popover that has the keyboard and then through
  // its window: it is kept once.
  if (!hold.held.empty() && hold.held.back().get() == event) {
    hold.taken = event;
    return true;
  }
  hold.taken = nullptr;
  if (event == hold.replaying) return false;
  // Keys passed to this window were typed before this one.
  take_passed_keys(state);
  // A Tab typed before the runtime has answered the field's new text would step through what the
  // window showed for the old text, and a control that the answer then takes away.
  if (!holding(hold) && hold.changed != 0 && moves_focus(event)) {
    hold.waiting = hold.changed;
    arm_limit(state, kLimitMs, give_up_waiting);
    watch_popovers(state);
  }
  const bool held_already = holding(hold);
  if (!held_already && !focus_hidden(state)) return false;
  hold.held.emplace_back(gdk_event_ref(event));
  hold.taken = event;
  // The person types on for the window the keys go to: they wait for it from this key.
  if (hold.passing_to) hold.limit_steps = kPassLimitMs / kLimitStepMs;
  // Nothing else lets this key go: it goes once the focus is back on screen.
  if (!held_already) {
    watch_popovers(state);
    settle_then_replay(state);
  }
  return true;
}

constexpr const char* kWatchedKey = "ravu-key-hold-watched";

// The keys for a control in a popover go through the popover's controllers, not the window's: a
// key typed into a palette that has just opened would overtake the letters still held for it, and
// the first letter typed would come last. A dialog shown over the window takes its keys alike,
// from its own controllers down. So the hold watches a popover's or a dialog's keys too, from the
// first time it has the focus.
void watch_popover(UiState& state, GtkWidget* popover) {
  if (g_object_get_data(G_OBJECT(popover), kWatchedKey) != nullptr) return;
  g_object_set_data(G_OBJECT(popover), kWatchedKey, &state);
  auto* controller = gtk_event_controller_legacy_new();
  gtk_widget_add_controller(popover, controller);
  auto& watched = state.key_hold.popovers;
  std::erase_if(watched, [](const gtk::Connection& each) { return !each.connected(); });
  auto& controllers = state.key_hold.popover_watches;
  std::erase_if(controllers, [](const auto& each) { return !each.lock(); });
  controllers.emplace_back(controller);
  watched.push_back(gtk::Connection::connect(
      controller, "event", [&state](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
        return keep_key(state, event);
      }));
}

// The toolkit hands a key to none of the window's controllers while the focus is on a widget that
// is not on screen (a list whose loading face stands in its place for now), and so the key would
// be lost. Every key a window's surface receives is seen here first, ahead of the toolkit, and one
// that comes while the focus is hidden is kept; should the toolkit hand it on all the same, the
// hold's controller finds it kept already.
gboolean see_surface_key(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* surface = GDK_SURFACE(g_value_get_object(&values[0]));
  auto* event = static_cast<GdkEvent*>(g_value_peek_pointer(&values[1]));
  if (event == nullptr || !is_key(event)) return true;
  for (auto* state : ui_states()) {
    if (gtk_native_get_surface(GTK_NATIVE(state->window)) != surface) continue;
    if (event != state->key_hold.replaying && focus_hidden(*state)) keep_key(*state, event);
    break;
  }
  return true;
}

}  // namespace

void install_key_hold(UiState& state) {
  // One hook serves every window, for the life of the program.
  static const gulong hook = g_signal_add_emission_hook(g_signal_lookup("event", GDK_TYPE_SURFACE),
                                                        0, see_surface_key, nullptr, nullptr);
  (void)hook;
  state.key_hold.shown = gtk_widget_get_mapped(GTK_WIDGET(state.window));
  state.window_signals.push_back(gtk::Connection::connect(
      state.window, "map", [&state](GtkWindow*) { state.key_hold.shown = true; }));
  // Added last, the hold's controller runs ahead of the forwarder.
  install_forwarder(state);
  auto* controller = capture(state, gtk_event_controller_legacy_new(), state.key_hold.controller);
  state.window_signals.push_back(gtk::Connection::connect(
      controller, "event", [&state](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
        return keep_key(state, event);
      }));
}

void keep_key_hold_first(UiState& state) {
  // The toolkit runs a widget's controllers of one phase from the one added last: the forwarder
  // goes on again, and the hold's controller after it, to run first.
  auto* window = GTK_WIDGET(state.window);
  for (auto* controller : {state.key_hold.forwarder.get(), state.key_hold.controller.get()}) {
    if (controller == nullptr || gtk_event_controller_get_widget(controller) != window) continue;
    gtk_widget_remove_controller(window, controller);
    gtk_widget_add_controller(window, GTK_EVENT_CONTROLLER(g_object_ref(controller)));
  }
}

void focus_moved(UiState& state) {
  auto* focus = gtk_root_get_focus(GTK_ROOT(state.window));
  auto* native = focus != nullptr ? gtk_widget_get_native(focus) : nullptr;
  if (native != nullptr && GTK_IS_POPOVER(native)) watch_popover(state, GTK_WIDGET(native));
  auto* dialog = focus != nullptr ? gtk_widget_get_ancestor(focus, ADW_TYPE_DIALOG) : nullptr;
  if (dialog != nullptr) watch_popover(state, dialog);
  watch_popovers(state);
}

void remove_key_hold(UiState& state) {
  auto& hold = state.key_hold;
  hold.limit.cancel();
  hold.settle.cancel();
  hold.take.cancel();
  hold.held.clear();
  hold.taken = nullptr;
  hold.passing_to.reset();
  hold.waiting = 0;
  hold.for_focus = false;
  hold.focus_pending = false;
  hold.popovers.clear();
  hold.popover_watches.clear();
  hold.changed = 0;
  for (auto* other : ui_states()) {
    if (other->key_hold.handing_to == &state) other->key_hold.handing_to = nullptr;
  }
  for (auto* controller : {hold.controller.get(), hold.forwarder.get()}) {
    if (controller != nullptr && gtk_event_controller_get_widget(controller) != nullptr) {
      gtk_widget_remove_controller(gtk_event_controller_get_widget(controller), controller);
    }
  }
}

bool key_taken(const UiState& state) {
  return state.key_hold.taken != nullptr || state.key_hold.handing_to != nullptr;
}

std::uint64_t hold_keys(UiState& state) {
  auto& hold = state.key_hold;
  hold.waiting = ++hold.last;
  arm_limit(state, kLimitMs, give_up_waiting);
  watch_popovers(state);
  return hold.waiting;
}

void keys_answered(UiState& state, std::uint64_t answered, std::optional<std::string> to) {
  auto& hold = state.key_hold;
  if (hold.changed != 0 && answered >= hold.changed) {
    hold.changed = 0;
    watch_popovers(state);
  }
  if (hold.waiting == 0 || answered < hold.waiting) return;
  if (!to && !hold.focus_pending) {
    release(state);
    return;
  }
  if (!to) {
    hold.waiting = 0;
    hold.for_focus = true;
    arm_limit(state, kLimitMs, give_up_waiting);
    return;
  }
  hold.waiting = 0;
  hold.passing_to = std::move(to);
  arm_limit(state, kPassLimitMs, give_up_passing, window_coming);
  // The window may be open and have the keyboard already.
  const std::vector<UiState*> states(ui_states().begin(), ui_states().end());
  for (auto* other : states) {
    if (other != &state && other->label == *hold.passing_to) take_passed_keys(*other);
  }
}

void take_passed_keys(UiState& state) {
  if (!gtk_window_is_active(state.window) ||
      gtk_root_get_focus(GTK_ROOT(state.window)) == nullptr) {
    return;
  }
  auto& held = state.key_hold.held;
  bool taken = false;
  for (auto* from : ui_states()) {
    auto& hold = from->key_hold;
    if (from == &state || hold.passing_to != state.label) continue;
    hold.passing_to.reset();
    hold.limit.cancel();
    // Typed before anything this window got itself.
    held.insert(held.begin(), std::make_move_iterator(hold.held.begin()),
                std::make_move_iterator(hold.held.end()));
    hold.held.clear();
    hold.taken = nullptr;
    watch_popovers(*from);
    taken = true;
  }
  if (taken) watch_popovers(state);
  if (taken && state.key_hold.waiting == 0 && !state.key_hold.settle.active()) replay(state);
}

void became_active(UiState& state) {
  state.key_hold.take = gtk::Source::idle(G_PRIORITY_HIGH, [&state] { take_passed_keys(state); });
}

bool keys_on_their_way(const UiState& state) {
  const auto& own = state.key_hold;
  if (own.passing_to && !own.held.empty()) return true;
  auto* surface = gtk_native_get_surface(GTK_NATIVE(state.window));
  if (surface == nullptr) return false;
  for (auto* other : ui_states()) {
    if (other == &state) continue;
    const auto& held = other->key_hold.held;
    if (std::ranges::any_of(held, [&](const auto& event) {
          return gdk_event_get_surface(event.get()) == surface;
        })) {
      return true;
    }
  }
  return false;
}

void hand_keys_on(UiState& state) {
  const auto& to = state.key_hold.passing_to;
  if (!to) return;
  for (auto* other : ui_states()) {
    if (other != &state && other->label == *to) gtk_window_present(other->window);
  }
}

std::uint64_t field_changed(UiState& state) {
  auto& hold = state.key_hold;
  hold.changed = ++hold.last;
  watch_popovers(state);
  return hold.changed;
}

void focus_deferred(UiState& state) { state.key_hold.focus_pending = true; }

void focus_settled(UiState& state) {
  auto& hold = state.key_hold;
  hold.focus_pending = false;
  // The focus may be placed from inside GTK's own mapping of the widget: the keys go on from the
  // main loop, ahead of any event that comes in meanwhile (which the hold keeps behind them).
  if (hold.for_focus) hold.limit = gtk::Source::idle(G_PRIORITY_HIGH, [&state] { release(state); });
}

}  // namespace ravu::native::nodes
