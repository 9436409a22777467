/*
 * Defines the C-linkage functions through which the GTK layer reaches the framework. Each event or
 * question goes to its counterpart in ravu::host::callbacks with its arguments unchanged and the
 * answer, if there is one, returned as it is; ravu_free_string does its work here. Nothing is
 * queued or moved to another thread on the way, so the framework runs on the caller's thread.
 */
#include "ravu/core/host/callbacks.hpp"

#include <cstdlib>

#include "ravu/native/linux/bridge/callbacks.hpp"

// The host bridge's exports: the GTK layer's callbacks, answered by the framework.

namespace framework = ravu::host::callbacks;

extern "C" {

// The strings are passed on uncopied, here and below, so they must stay valid until the call
// returns.
void ravu_emit_lifecycle_event(const char* name, const char* payload) {
  framework::emit_lifecycle_event(name, payload);
}
void ravu_emit_window_event(int window, const char* name, const char* payload) {
  framework::emit_window_event(window, name, payload);
}
void ravu_on_window_event(int window, const char* name, const char* payload) {
  framework::on_window_event(window, name, payload);
}
bool ravu_should_keep_alive_when_all_windows_closed() {
  return framework::should_keep_alive_when_all_windows_closed();
}
void ravu_on_deferred_window_created(int window) { framework::on_deferred_window_created(window); }
// A plain synchronous question: the GTK side waits for the answer, so a slow one holds up the
// calling thread.
bool ravu_should_prevent_close(int window) { return framework::should_prevent_close(window); }
bool ravu_window_hides_on_close(int window) { return framework::window_hides_on_close(window); }
// Texts that the framework hands to the host are allocated on the C heap.
void ravu_free_string(char* text) { std::free(text); }
void ravu_on_js_message(int window, const char* message) {
  framework::on_js_message(window, message);
}
bool ravu_is_ipc_origin_allowed(const char* uri) { return framework::is_ipc_origin_allowed(uri); }
bool ravu_is_navigation_allowed(const char* uri) { return framework::is_navigation_allowed(uri); }
void ravu_on_menu_event(int window, const char* item) { framework::on_menu_event(window, item); }
void ravu_on_context_menu_closed(int window, std::uint64_t menu_key) {
  framework::on_context_menu_closed(window, menu_key);
}
void ravu_on_native_ui_event(int window, const char* event) {
  framework::on_native_ui_event(window, event);
}
void ravu_on_tray_event(const char* name, const char* payload) {
  framework::on_tray_event(name, payload);
}
void ravu_on_notification_interaction(const char* payload) {
  framework::on_notification_interaction(payload);
}
void ravu_on_notification_reply(const char* payload, const char* reply) {
  framework::on_notification_reply(payload, reply);
}
void ravu_on_system_monospace_font_changed(const char* family, double points) {
  framework::on_system_monospace_font_changed(family, points);
}
}
