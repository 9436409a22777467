#pragma once

#include <cstdint>
#include <memory>

#include <webkit/webkit.h>

// The operations that the GTK host offers the framework's host bridge. All of them run on the GTK
// main thread, except `GtkDispatchToMainThread`, `GtkEvaluateJavaScriptFromAnyThread` and the
// notification and badge services, which any thread may call. Windows are named by the id that
// creation gives; an id that names no window makes an operation do nothing (queries answer false).
// Texts are NUL-terminated UTF-8 that the caller keeps.
extern "C" {

// Creates the one GTK application of the process: true also when it exists already; false for an
// invalid id or when creation fails.
bool GtkApplicationLoad(const char* application_id);
// Runs the main loop on this thread until the application quits, then tears down: queued calls
// are destroyed without running and pending notification requests are cancelled.
void GtkRunApplication(char** argv);
// Readies the toolkit for a process that may have no session bus; called first, while the process
// has one thread. With no bus and no accessibility bus named in the environment there is no
// screen reader to reach, so the toolkit is told not to look for one and says so once. False when
// there is no session bus.
bool GtkPrepareSessionBus(void);
// Whether the last run handed its command line to the instance that owns the application id on
// the session bus instead of running the application itself.
bool GtkApplicationWasRemote(void);
// Destroys the windows that are left, with their nodes and state, while the toolkit is still
// alive; called once the loop has ended and before the process exits.
void GtkReleaseApplication();
void GtkApplicationQuit();
// Queues callback(data) to run once on the main thread, followed by destroy(data). False when
// refused (no application, loop ended, or no destroy function); destroy then ran already, if given.
bool GtkDispatchToMainThread(void (*callback)(void*), void* data, void (*destroy)(void*));

// Creates a web window; its id, or -1 when the registry is full or the creation was deferred until
// the application is registered, or 0 when the web context could not be prepared.
int GtkCreateWindow(int x, int y, int width, int height, const char* title,
                    const char* startup_script, bool decorated, bool transparent, bool resizable,
                    bool visible, bool titlebar_overlay, int titlebar_height, bool developer_tools,
                    bool clipboard_access, bool open_windows, const char* background_color);
// Creates a native window, never shown at creation; the host string and generation are kept for
// the native UI host.
int GtkCreateNativeWindow(int x, int y, int width, int height, const char* title, bool decorated,
                          bool resizable, bool titlebar_overlay, const char* background_color,
                          const char* host, std::uint64_t generation);

void GtkCloseWindow(int id);
// 0 when the window is still open afterwards (its close was prevented), else 1.
int GtkRequestWindowClose(int id);
void GtkSetWindowTitle(int id, const char* title);
void GtkSetWindowSize(int id, int width, int height);
bool GtkGetWindowSize(int id, int* width, int* height);
void GtkMinimizeWindow(int id);
void GtkUnminimizeWindow(int id);
void GtkMaximizeWindow(int id);
void GtkUnmaximizeWindow(int id);
bool GtkWindowCanMinimize(int id);
bool GtkIsWindowMinimized(int id);
bool GtkIsWindowMaximized(int id);
bool GtkIsWindowFullscreen(int id);
bool GtkIsWindowDecorated(int id);
bool GtkIsWindowVisible(int id);
void GtkSetWindowFullscreen(int id, bool on);
void GtkSetWindowDecorations(int id, bool on);
void GtkSetWindowMinSize(int id, int width, int height);
void GtkSetWindowMaxSize(int id, int width, int height);
void GtkSetWindowParent(int id, int parent);
// The dialog program `pid` (see GtkAdoptChildWindow) has ended and been waited for.
void GtkReleaseChildWindow(int id, int pid);
void GtkSetMenuBarVisible(int id, bool on);
bool GtkIsMenuBarVisible(int id);
// Application-wide colour scheme: 1 light, 2 dark, anything else the system's.
void GtkSetWindowTheme(int id, int theme);
void GtkShowWindow(int id);
void GtkShowWindowWhenReady(int id, int timeout_ms);
void GtkHideWindow(int id);
void GtkSetWindowFocus(int id);
void GtkConfigureTrayWindow(int id);
void GtkToggleTrayWindow(int id);
void GtkSetWindowPosition(int id, int x, int y);
bool GtkGetWindowPosition(int id, int* x, int* y);
void GtkCenterWindow(int id);
void GtkSetWindowAlwaysOnTop(int id, bool on);
void GtkStartDragging(int id);
// The window's content is ready: a pending first show happens now.
void GtkWindowContentReady(int id);

void GtkLoadURL(int id, const char* url);
void GtkEvaluateJavaScript(int id, const char* script);
void GtkEvaluateJavaScriptFromAnyThread(int id, const char* script);
void GtkOpenDevTools(int id);
void GtkCloseDevTools(int id);
void GtkToggleDevTools(int id);

// Shows a context menu described by a JSON array of items in a web window.
void GtkShowContextMenu(int id, std::uint64_t menu_key, const char* menu);

// Opens the web engine's library and registers the "ravu" URI scheme on the default web context,
// once per process; false when the library cannot be opened.
bool ravu_linux_prepare_web_views();
// The URI that a navigation decision asks for, and its navigation type.
const char* ravu_linux_navigation_request(WebKitPolicyDecision* decision,
                                          WebKitNavigationType* type);
// The text escaped for the body of a JSON string, to release with g_free; null for a null text.
char* ravu_linux_escape_json(const char* text);

// Desktop notifications (0 done, 2 failed, 4 no inline replies); they block the calling thread,
// which must not be the GTK main thread.
int ravu_linux_notification_send(const char* options);
int ravu_linux_notification_withdraw(const char* id);
bool ravu_linux_notification_supports_reply();
// The launcher badge; any thread. 0 sent, 1 no application, 2 not registered, 3 no bus, 4 out of
// memory, 5 the signal failed.
int ravu_linux_set_badge(std::int64_t count, bool visible);

void RavuFontsStart();
void RavuFontsStop();
// Reads the desktop's monospace font; when usable, answers callback(data, family, points).
bool RavuSystemMonospaceFont(bool (*callback)(void*, const char*, double), void* data);
}

namespace ravu::process {
class Child;
}

// Makes the dialog program `child` the window's dialog: watches for the top-level window
// that it maps and makes it transient for the window, raised and given the keyboard (X11 only; the
// watch ends when the window is found, the process has gone or a minute has passed); until
// GtkReleaseChildWindow, keys and clicks that reach the window do nothing but give the dialog the
// keyboard again (a click on the window's close button, or on the control that its Escape
// presses, still acts), and the window's end ends the program. Keys typed before the dialog's
// window is found wait for it two seconds at most; then they, and the keys after them, act in the
// window.
void GtkAdoptChildWindow(int id, std::shared_ptr<ravu::process::Child> child);
