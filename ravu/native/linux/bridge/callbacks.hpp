#pragma once

#include <cstdint>

// The framework's side of the native host: functions that the host bridge exports and the GTK layer
// calls, always on the GTK main thread. Texts are NUL-terminated UTF-8 that the caller keeps.
extern "C" {

// Lifecycle event "lifecycle:<name>" with a JSON payload, for the application's listeners.
void ravu_emit_lifecycle_event(const char* name, const char* payload);
// A named event with a JSON payload for the listeners of one window.
void ravu_emit_window_event(int window, const char* name, const char* payload);
// A window state change: "resized", "moved", "close_requested", "destroyed", "focused",
// "unfocused", "link-activated".
void ravu_on_window_event(int window, const char* name, const char* payload);
// Whether the process stays alive with no window open.
bool ravu_should_keep_alive_when_all_windows_closed();
// The id of a window whose creation was deferred until activation; 0 or less for a failure.
void ravu_on_deferred_window_created(int window);
// Whether the framework holds the window's close, or hides the window instead.
bool ravu_should_prevent_close(int window);
// Whether the window hides instead of closing.
bool ravu_window_hides_on_close(int window);
// Releases a text that the framework handed to the host.
void ravu_free_string(char* text);

// An authenticated IPC envelope from a page of the window.
void ravu_on_js_message(int window, const char* message);
bool ravu_is_ipc_origin_allowed(const char* uri);
bool ravu_is_navigation_allowed(const char* uri);
// The asset behind a "ravu" URL, or null. The three buffers go back through `ravu_free_asset`.
unsigned char* ravu_resolve_asset_url(const char* uri, int* length, char** mime_type,
                                      char** security_policy, int* status, int* no_store);
void ravu_free_asset(unsigned char* bytes, char* mime_type, char* security_policy);
// The URL of an application page that a web node loads, or null; released with
// `ravu_free_string`.
char* ravu_resolve_app_page_url(const char* path);

// One event record of a native window's node tree (JSON), for the native UI runtime.
void ravu_on_native_ui_event(int window, const char* text);

// A context-menu item with an id was chosen; a context menu has closed.
void ravu_on_menu_event(int window, const char* item);
void ravu_on_context_menu_closed(int window, std::uint64_t menu_key);

// A tray icon or tray menu activation: "activate", "secondary_activate", "context_menu" or
// "menu_item_clicked" with the item's id.
void ravu_on_tray_event(const char* name, const char* payload);

// The user clicked a notification or one of its actions (the payload), or sent an inline reply.
void ravu_on_notification_interaction(const char* payload);
void ravu_on_notification_reply(const char* payload, const char* reply);
// The desktop's monospace font changed.
void ravu_on_system_monospace_font_changed(const char* family, double points);
}
