#include "ravu/native/linux/nodes/key_hold.hpp"

#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/nodes/node.hpp"

namespace ravu::native::nodes {
namespace {

// How long keys wait for an answer that may never come (an event the runtime dropped).
constexpr unsigned kLimitMs = 2000;

bool is_key(GdkEvent* event) {
  auto type = gdk_event_get_event_type(event);
  return type == GDK_KEY_PRESS || type == GDK_KEY_RELEASE;
}

void release(UiState& state) {
  auto& hold = state.key_hold;
  hold.waiting = 0;
  hold.limit.cancel();
  // Each key goes back through the window's surface as if it came now; one that fires a
  // shortcut starts a new hold, and the rest wait for that one.
  while (hold.waiting == 0 && !hold.held.empty()) {
    auto event = std::move(hold.held.front());
    hold.held.pop_front();
    auto* surface = gdk_event_get_surface(event.get());
    if (surface == nullptr || gdk_surface_is_destroyed(surface)) continue;
    hold.replaying = event.get();
    gboolean handled = false;
    g_signal_emit_by_name(surface, "event", event.get(), &handled);
    hold.replaying = nullptr;
  }
}

}  // namespace

void install_key_hold(UiState& state) {
  auto* controller = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  state.key_hold.controller = gtk::Ref<GtkEventController>::share(controller);
  gtk_widget_add_controller(GTK_WIDGET(state.window), controller);
  state.window_signals.push_back(gtk::Connection::connect(
      controller, "event", [&state](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
        auto& hold = state.key_hold;
        if (!is_key(event) || event == hold.replaying) return false;
        if (hold.waiting == 0 && hold.held.empty()) return false;
        hold.held.emplace_back(gdk_event_ref(event));
        return true;
      }));
}

void remove_key_hold(UiState& state) {
  auto& hold = state.key_hold;
  hold.limit.cancel();
  hold.held.clear();
  auto* controller = hold.controller.get();
  if (controller != nullptr && gtk_event_controller_get_widget(controller) != nullptr) {
    gtk_widget_remove_controller(gtk_event_controller_get_widget(controller), controller);
  }
}

std::uint64_t hold_keys(UiState& state) {
  auto& hold = state.key_hold;
  hold.waiting = ++hold.last;
  hold.limit = gtk::Source::timeout(kLimitMs, [&state] { release(state); });
  return hold.waiting;
}

void keys_answered(UiState& state, std::uint64_t answered) {
  if (state.key_hold.waiting != 0 && answered >= state.key_hold.waiting) release(state);
}

}  // namespace ravu::native::nodes
