#pragma once

#include <cstdint>

// What the framework answers to the native host's callbacks. The host layer exports these under
// its C names (`ravu_on_js_message` and the others) and calls them on its main thread. Texts are
// NUL-terminated UTF-8 that the caller keeps; a null or non-UTF-8 text counts as absent. Before
// the run routine has installed its host record each call is ignored or answers false, except the
// URL checks. No fault inside one reaches the caller: it ends the process instead.
namespace ravu::host::callbacks {

// "lifecycle:<name>" with its JSON payload ("{}" when absent) for the in-process listeners and
// every page; a launch URL or file waits for its first listener.
void emit_lifecycle_event(const char* name, const char* payload);
// The named event with its JSON payload for the listeners of the window.
void emit_window_event(int window, const char* name, const char* payload);
// A state change of the window: geometry hooks, plug-ins, then the page's focus and link events,
// the window's removal when destroyed, or its view's close request.
void on_window_event(int window, const char* name, const char* payload);
// Whether a page at the URL may send IPC messages (application pages and the development URL's).
bool is_ipc_origin_allowed(const char* uri);
// Whether a web view may navigate to the URL: as above, plus asset mounts and the blank pages.
bool is_navigation_allowed(const char* uri);
void on_context_menu_closed(int window, std::uint64_t menu_key);
// Finishes the window whose creation waited for activation, then creates the others; stops the
// application when that cannot be done.
void on_deferred_window_created(int window);
// Routes a page's authenticated IPC envelope.
void on_js_message(int window, const char* message);
// "menu_event" to the plug-ins and to the window's page, or to every page without a window.
void on_menu_event(int window, const char* item);
// Queues a native UI event record for the native UI runtime.
void on_native_ui_event(int window, const char* event);
// "notification:interaction" with the payload, or with the reply text added as "userText".
void on_notification_interaction(const char* payload);
void on_notification_reply(const char* payload, const char* reply);
// "tray_event" to the plug-ins and the in-process listeners.
void on_tray_event(const char* name, const char* payload);
bool should_keep_alive_when_all_windows_closed();
// True when the runtime holds the window's close, or when the window hides instead (it is
// hidden then).
bool should_prevent_close(int window);
bool window_hides_on_close(int window);
// "system:monospace-font-changed" with {"family", "sizePoints"}; a bad notification is logged.
void on_system_monospace_font_changed(const char* family, double points);

}  // namespace ravu::host::callbacks
