#include "ravu/native/linux/nodes/focus_rings.hpp"

#include "ravu/native/linux/gtk/signal.hpp"

namespace ravu::native::nodes {
namespace {

// The person turned to the pointer: the window shows no ring until the next key.
void hide_focus_rings(UiState& state) {
  state.keyboard_gesture = false;
  gtk_window_set_focus_visible(state.window, false);
}

}  // namespace

void watch_focus_rings(UiState& state) {
  auto* controller = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  state.gestures = gtk::Ref<GtkEventController>::share(controller);
  gtk_widget_add_controller(GTK_WIDGET(state.window), controller);
  state.window_signals.push_back(gtk::Connection::connect(
      controller, "event", [&state](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
        const auto type = gdk_event_get_event_type(event);
        // A focus that moves while the person's key or press is being handled is theirs.
        if (type == GDK_KEY_PRESS || type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN) {
          state.person_input = true;
          state.person_input_end =
              gtk::Source::idle(G_PRIORITY_HIGH, [&state] { state.person_input = false; });
        }
        switch (type) {
          case GDK_KEY_PRESS:
            state.keyboard_gesture = true;
            // A modifier alone moves nothing and is often held for the pointer (a click that
            // extends a selection); any other key shows where the keys go, even a Tab that has
            // nowhere else to go, as on a page whose one control holds the focus already.
            if (!gdk_key_event_is_modifier(event)) {
              gtk_window_set_focus_visible(state.window, true);
            }
            break;
          case GDK_BUTTON_PRESS:
          case GDK_TOUCH_BEGIN: hide_focus_rings(state); break;
          default: break;
        }
        return false;
      }));
  // Whatever takes the rings away while the keys are still in use, the toolkit's own timeout
  // first, they come back at once, before the window draws again.
  state.window_signals.push_back(gtk::Connection::connect(
      state.window, "notify::focus-visible", [&state](GtkWindow* window, GParamSpec*) {
        if (state.keyboard_gesture && !gtk_window_get_focus_visible(window)) {
          gtk_window_set_focus_visible(window, true);
        }
      }));
}

void show_focus_after_keys(UiState& state) {
  if (state.keyboard_gesture) gtk_window_set_focus_visible(state.window, true);
}

}  // namespace ravu::native::nodes
