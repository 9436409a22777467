#include "ravu/native/linux/nodes/pointer_target.hpp"

#include <cmath>
#include <vector>

#include "ravu/native/linux/nodes/node.hpp"

namespace ravu::native::nodes {
namespace {

constexpr auto kButtons =
    GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK | GDK_BUTTON5_MASK;

// How often one motion, or one click after it, is handed again: enough for what a click brings
// up and what that brings in turn, and no more, so that content that keeps changing under the
// pointer cannot have it handed again at every frame.
constexpr int kReplays = 3;

// The widget of the window drawn at the event's point.
GtkWidget* drawn_at(GtkWindow* window, GdkEvent* event) {
  double x = 0, y = 0, dx = 0, dy = 0;
  if (!gdk_event_get_position(event, &x, &y)) return nullptr;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
  return gtk_widget_pick(GTK_WIDGET(window), x - dx, y - dy, GTK_PICK_DEFAULT);
}

// The motion watches that the scrolled windows at the point hold ahead of their content: the
// toolkit's own, which brings up a window's overlay scrollbars at every motion, as the pointer
// coming near.
std::vector<gtk::Ref<GtkEventController>> indicator_watches(GtkWidget* at) {
  std::vector<gtk::Ref<GtkEventController>> watches;
  for (auto* widget = at; widget != nullptr; widget = gtk_widget_get_parent(widget)) {
    if (!GTK_IS_SCROLLED_WINDOW(widget)) continue;
    auto* controllers = gtk_widget_observe_controllers(widget);
    for (guint i = 0, n = g_list_model_get_n_items(controllers); i < n; ++i) {
      auto controller = gtk::Ref<GtkEventController>::adopt(
          GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i)));
      if (GTK_IS_EVENT_CONTROLLER_MOTION(controller.get()) &&
          gtk_event_controller_get_propagation_phase(controller.get()) == GTK_PHASE_CAPTURE) {
        watches.push_back(std::move(controller));
      }
    }
    g_object_unref(controllers);
  }
  return watches;
}

void restore_indicators(PointerTarget& pointer) {
  for (const auto& watch : pointer.indicators)
    gtk_event_controller_set_propagation_phase(watch.get(), GTK_PHASE_CAPTURE);
  pointer.indicators.clear();
}

void release_indicators(PointerTarget& pointer) {
  pointer.release.cancel();
  restore_indicators(pointer);
}

bool same_place(GdkEvent* motion, GdkEvent* event) {
  double x = 0, y = 0, now_x = 0, now_y = 0;
  return motion != nullptr && gdk_event_get_surface(motion) == gdk_event_get_surface(event) &&
         gdk_event_get_position(motion, &x, &y) && gdk_event_get_position(event, &now_x, &now_y) &&
         std::abs(now_x - x) < 0.5 && std::abs(now_y - y) < 0.5;
}

// A motion where the pointer already was (this watch's own, handed again, or the toolkit's look
// again after what was under the pointer went) is no move of the pointer: the scrolled windows
// under it leave their scrollbars as they are, while what lies within them still has the motion.
void hold_indicators(PointerTarget& pointer, GtkWindow* window, GdkEvent* event) {
  pointer.indicators = indicator_watches(drawn_at(window, event));
  if (pointer.indicators.empty()) return;
  for (const auto& watch : pointer.indicators)
    gtk_event_controller_set_propagation_phase(watch.get(), GTK_PHASE_NONE);
  // Back once the motion has been handled.
  pointer.release = gtk::Source::idle(G_PRIORITY_HIGH, [&pointer] { restore_indicators(pointer); });
}

void seen(PointerTarget& pointer, GtkWindow* window, GdkEvent* event) {
  release_indicators(pointer);
  switch (gdk_event_get_event_type(event)) {
    case GDK_MOTION_NOTIFY:
      if (same_place(pointer.motion.get(), event)) hold_indicators(pointer, window, event);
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
      pointer.found.set(drawn_at(window, event));
      return;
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

// Whether the pointer is still where the motion left it, over the window itself rather than a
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
void look_again(UiState& state) {
  auto& pointer = state.pointer_target;
  auto* motion = pointer.motion.get();
  if (motion == nullptr || pointer.held || pointer.replays >= kReplays ||
      drawn_at(state.window, motion) == pointer.found.lock().get()) {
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

void watch_frames(UiState& state) {
  auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(state.window));
  state.pointer_target.frames.disconnect();
  if (clock == nullptr) return;
  // The look waits for the frame to end, so that the motion is not handled in its midst.
  state.pointer_target.frames =
      gtk::Connection::connect(clock, "after-paint", [&state](GdkFrameClock*) {
        auto& pointer = state.pointer_target;
        if (pointer.motion && !pointer.held && pointer.replays < kReplays &&
            !pointer.again.active()) {
          pointer.again = gtk::Source::idle(G_PRIORITY_HIGH, [&state] { look_again(state); });
        }
      });
}

}  // namespace

void keep_pointer_target(UiState& state) {
  auto& pointer = state.pointer_target;
  auto* controller = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  pointer.watch = gtk::Ref<GtkEventController>::share(controller);
  gtk_widget_add_controller(GTK_WIDGET(state.window), controller);
  state.window_signals.push_back(gtk::Connection::connect(
      controller, "event", [&state](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
        seen(state.pointer_target, state.window, event);
        return false;
      }));
  pointer.realized = gtk::Connection::connect(state.window, "realize",
                                              [&state](GtkWidget*) { watch_frames(state); });
  if (gtk_widget_get_realized(GTK_WIDGET(state.window))) watch_frames(state);
}

void stop_pointer_target(UiState& state) {
  auto& pointer = state.pointer_target;
  release_indicators(pointer);
  pointer.again.cancel();
  pointer.frames.disconnect();
  pointer.realized.disconnect();
  pointer.motion.reset();
  if (auto* controller = pointer.watch.get();
      controller != nullptr && gtk_event_controller_get_widget(controller) != nullptr) {
    gtk_widget_remove_controller(gtk_event_controller_get_widget(controller), controller);
  }
}

}  // namespace ravu::native::nodes
