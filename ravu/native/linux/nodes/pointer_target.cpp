#include "ravu/native/linux/nodes/pointer_target.hpp"

#include <cmath>

#include "ravu/native/linux/nodes/node.hpp"

namespace ravu::native::nodes {
namespace {

constexpr auto kButtons =
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;

// How often one motion, or one click after it, is handed again: enough for what a click brings
// up and what that brings in turn, and no more, so that content that keeps changing under the
// pointer cannot have it handed again at every frame.
constexpr int kReplays = 3;

// The watch a window or popover keeps, found from its surface's events.
constexpr const char* kWatchKey = "ravu-pointer-target";

// The widget of the window or popover drawn at the event's point.
GtkWidget* drawn_at(GtkWidget* native, GdkEvent* event) {
  double x = 0, y = 0, dx = 0, dy = 0;
  if (!gdk_event_get_position(event, &x, &y)) return nullptr;
  gtk_native_get_surface_transform(GTK_NATIVE(native), &dx, &dy);
  return gtk_widget_pick(native, x - dx, y - dy, GTK_PICK_DEFAULT);
}

// A motion, or the pointer's entry, with no button held: where the pointer rests now.
void rests(PointerTarget& pointer, GdkEvent* event) {
  if ((gdk_event_get_modifier_state(event) & kButtons) != 0) {
    pointer.motion.reset();
    return;
  }
  // A motion with no button held says that none is, whatever release went astray.
  pointer.held = false;
  // The motion handed again comes back here too; only a new one starts the count anew.
  if (event != pointer.motion.get()) {
    pointer.motion.reset(gdk_event_ref(event));
    pointer.replays = 0;
  }
  pointer.found.set(drawn_at(pointer.native, event));
}

void seen(PointerTarget& pointer, GdkEvent* event) {
  switch (gdk_event_get_event_type(event)) {
    case GDK_MOTION_NOTIFY:
    case GDK_ENTER_NOTIFY: rests(pointer, event); return;
    // The motion is kept through a click: what the click brings up under the pointer at rest is
    // what the next click is for. While a button is held nothing is handed again.
    case GDK_BUTTON_PRESS:
    case GDK_TOUCH_BEGIN:
      pointer.held = true;
      pointer.replays = 0;
      return;
    case GDK_BUTTON_RELEASE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL: pointer.held = false; return;
    case GDK_LEAVE_NOTIFY: pointer.motion.reset(); return;
    default: return;
  }
}

// Crossings reach no event controller, so the pointer's entries and leaves are heard from the
// surface's events, ahead of the toolkit's own handling; everything else comes through the watch.
// What a grab or its end crosses is no move of the pointer.
gboolean heard_crossing(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  if (count < 2) return true;
  auto* surface = GDK_SURFACE(g_value_get_object(&values[0]));
  auto* event = static_cast<GdkEvent*>(g_value_get_pointer(&values[1]));
  if (event == nullptr) return true;
  const auto type = gdk_event_get_event_type(event);
  if ((type != GDK_ENTER_NOTIFY && type != GDK_LEAVE_NOTIFY) ||
      gdk_crossing_event_get_mode(event) != GDK_CROSSING_NORMAL) {
    return true;
  }
  auto* native = gtk_native_get_for_surface(surface);
  auto* pointer = native != nullptr
                      ? static_cast<PointerTarget*>(g_object_get_data(G_OBJECT(native), kWatchKey))
                      : nullptr;
  if (pointer != nullptr) seen(*pointer, event);
  return true;
}

void hear_crossings() {
  static const bool hooked = [] {
    g_signal_add_emission_hook(g_signal_lookup("event", GDK_TYPE_SURFACE), 0, heard_crossing,
                               nullptr, nullptr);
    return true;
  }();
  (void)hooked;
}

// Whether the pointer is still where the motion left it, over the same surface rather than a
// popover or another window that has come over it since.
bool still_there(GdkEvent* motion) {
  auto* surface = gdk_event_get_surface(motion);
  auto* device = gdk_event_get_device(motion);
  double x = 0, y = 0, now_x = 0, now_y = 0;
  if (surface == nullptr || device == nullptr || gdk_surface_is_destroyed(surface) ||
      !gdk_event_get_position(motion, &x, &y) ||
      gdk_device_get_surface_at_position(device, &now_x, &now_y) != surface) {
    return false;
  }
  return std::abs(now_x - x) < 1 && std::abs(now_y - y) < 1;
}

// Hands the toolkit the last motion again when something else is drawn at its point now.
void look_again(PointerTarget& pointer) {
  auto* motion = pointer.motion.get();
  if (motion == nullptr || pointer.held || pointer.replays >= kReplays ||
      drawn_at(pointer.native, motion) == pointer.found.lock().get()) {
    return;
  }
  if (!still_there(motion)) {
    pointer.motion.reset();
    return;
  }
  ++pointer.replays;
  // The motion comes back through the watch, which notes what it finds now.
  auto kept = std::unique_ptr<GdkEvent, FreeEvent>(gdk_event_ref(motion));
  gboolean handled = false;
  g_signal_emit_by_name(gdk_event_get_surface(motion), "event", kept.get(), &handled);
}

void watch_frames(PointerTarget& pointer) {
  auto* clock = gtk_widget_get_frame_clock(pointer.native);
  pointer.frames.disconnect();
  if (clock == nullptr) return;
  // The look waits for the frame to end, so that the motion is not handled in its midst.
  pointer.frames = gtk::Connection::connect(clock, "after-paint", [&pointer](GdkFrameClock*) {
    if (pointer.motion && !pointer.held && pointer.replays < kReplays && !pointer.again.active()) {
      pointer.again = gtk::Source::idle(G_PRIORITY_HIGH, [&pointer] { look_again(pointer); });
    }
  });
}

void start(PointerTarget& pointer, GtkWidget* native) {
  hear_crossings();
  pointer.native = native;
  auto* controller = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  pointer.watch = gtk::Ref<GtkEventController>::share(controller);
  gtk_widget_add_controller(native, controller);
  pointer.events = gtk::Connection::connect(
      controller, "event", [&pointer](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
        seen(pointer, event);
        return false;
      });
  pointer.realized = gtk::Connection::connect(native, "realize",
                                              [&pointer](GtkWidget*) { watch_frames(pointer); });
  if (gtk_widget_get_realized(native)) watch_frames(pointer);
}

}  // namespace

void keep_pointer_target(UiState& state) {
  start(state.pointer_target, GTK_WIDGET(state.window));
  g_object_set_data(G_OBJECT(state.window), kWatchKey, &state.pointer_target);
}

void stop_pointer_target(UiState& state) {
  auto& pointer = state.pointer_target;
  pointer.again.cancel();
  pointer.frames.disconnect();
  pointer.realized.disconnect();
  pointer.events.disconnect();
  pointer.motion.reset();
  if (pointer.native != nullptr) g_object_set_data(G_OBJECT(pointer.native), kWatchKey, nullptr);
  if (auto* controller = pointer.watch.get();
      controller != nullptr && gtk_event_controller_get_widget(controller) != nullptr) {
    gtk_widget_remove_controller(gtk_event_controller_get_widget(controller), controller);
  }
}

void keep_popover_pointer_target(GtkWidget* popover) {
  if (g_object_get_data(G_OBJECT(popover), kWatchKey) != nullptr) return;
  auto pointer = std::make_unique<PointerTarget>();
  start(*pointer, popover);
  // The watch goes with the popover's data as the popover goes.
  g_object_set_data_full(G_OBJECT(popover), kWatchKey, pointer.release(),
                         [](gpointer data) { delete static_cast<PointerTarget*>(data); });
}

}  // namespace ravu::native::nodes
