#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <adwaita.h>
#include <webkit/webkit.h>

#include "ravu/core/runtime/child_process.hpp"
#include "ravu/native/linux/bridge/drag_regions.hpp"
#include "ravu/native/linux/bridge/native_ui_state.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/signal.hpp"
#include "ravu/native/linux/gtk/source.hpp"

// The process-wide state of the GTK host, shared by the files of the bridge. Everything here
// belongs to the GTK main thread; only the dispatch gate (application.cpp) is touched by others.
namespace ravu::native {

inline constexpr int max_windows = 64;

struct UnrefStyleSheet {
  void operator()(WebKitUserStyleSheet* sheet) const noexcept {
    webkit_user_style_sheet_unref(sheet);
  }
};

// One top-level window of the registry.
// The dialog programs (a file chooser, a question) that a window started and that are still
// open: they hold the window's keys, and they end with the window, so that nothing is chosen in
// them for a window that has gone. Main thread only.
class DialogPrograms {
 public:
  DialogPrograms() = default;
  DialogPrograms(const DialogPrograms&) = delete;
  DialogPrograms& operator=(const DialogPrograms&) = delete;
  // Ends the programs still open; each then reads as ended by its window.
  ~DialogPrograms();

  // A program has started; its window is awaited, and no longer that of any started before it.
  void hold(std::shared_ptr<process::Child> child) {
    for (auto& open : children_) open.awaited = false;
    children_.push_back({std::move(child)});
  }
  // The program's window is on screen.
  void shown(int pid) {
    for (auto& open : children_) open.shown = open.shown || open.child->pid() == pid;
  }
  // The program's window is no longer awaited: it did not come in time, or cannot be looked for.
  void unseen(int pid) {
    for (auto& open : children_) open.awaited = open.awaited && open.child->pid() != pid;
  }
  // The program has ended and been waited for; whether its window ever came.
  bool release(int pid) {
    bool came = false;
    std::erase_if(children_, [&](const Open& open) {
      if (open.child->pid() != pid) return false;
      came = open.shown;
      return true;
    });
    return came;
  }
  bool open() const { return !children_.empty(); }
  // Whether the window of the most recently started program is on screen.
  bool newest_shown() const { return !children_.empty() && children_.back().shown; }
  // Whether the window of the most recently started program is still awaited: not yet on screen,
  // and not given up on.
  bool newest_awaited() const {
    return !children_.empty() && !children_.back().shown && children_.back().awaited;
  }
  // The process id of the most recently started of the open programs; 0 when none is open.
  int newest() const { return children_.empty() ? 0 : children_.back().child->pid(); }

 private:
  struct Open {
    std::shared_ptr<process::Child> child;
    bool shown = false;
    bool awaited = true;
  };
  std::vector<Open> children_;
};

struct WindowEntry {
  // Owned by GTK's list of toplevels; the entry ends with the window's "destroy" signal, so a
  // reference of ours would only keep that signal from ever coming.
  GtkWindow* window = nullptr;
  gtk::Ref<WebKitWebView> web_view;
  // Title-bar overlay of a web window: a header bar with the window controls on each side.
  gtk::Ref<GtkWidget> start_side, end_side;
  GtkWidget* start_controls = nullptr;
  GtkWidget* end_controls = nullptr;
  std::unique_ptr<WebKitUserStyleSheet, UnrefStyleSheet> insets_sheet;
  int published_start = 0, published_end = 0, published_height = 0;
  std::vector<Rect> drag_rects, no_drag_rects;
  std::string ipc_token;  // 32 lower-case hexadecimal digits; empty for native windows.
  bool navigation_started = false;
  int id = 0;
  int max_width = 0, max_height = 0;
  bool width_unset = false, height_unset = false;
  int last_width = 0, last_height = 0;
  bool content_ready = false;
  bool show_pending = false;
  gtk::Source first_show_timer;
  // The look for the window of a dialog program that this window started, and the end of the
  // short while that keys typed for it wait for it.
  gtk::Source dialog_watch, dialog_wait;
  // Swallows the keys that reach the window while a dialog program of it stands (its clicks go
  // to a controller added with it); null until the window's first dialog program.
  GtkEventController* dialog_keys = nullptr;
  DialogPrograms dialog_programs;
  // The keys typed to the window after a dialog program started and before its window came, in
  // order; and the one of them that is going through the window again.
  std::vector<std::unique_ptr<GdkEvent, gtk::FreeEvent>> keys_before_dialog;
  GdkEvent* key_after_dialog = nullptr;
  // A press on one of the window's ways out went on while a dialog program stood; its release
  // goes on too.
  bool way_out_pressed = false;
  gtk::Ref<GtkPopover> context_menu;
  gtk::Ref<GtkCssProvider> background_provider;
  int visibility = -1;
  bool native = false;
  bool tray = false;
  std::uint64_t generation = 0;
  AdwToolbarView* toolbar_view = nullptr;
  AdwHeaderBar* header_bar = nullptr;
  std::unique_ptr<NativeUiState> native_ui;
  std::string host;
  std::vector<gtk::Connection> connections;
};

// A window creation asked for before the application was registered.
struct PendingCreation {
  bool native = false;
  int width = 0, height = 0;
  std::optional<std::string> title, startup_script, background_color, host;
  bool decorated = true, transparent = false, resizable = true, visible = true;
  bool titlebar_overlay = false;
  int titlebar_height = 0;
  bool developer_tools = false, clipboard_access = false, open_windows = false;
  std::uint64_t generation = 0;
};

// The activation token of the last notification the user acted on, valid until its deadline.
struct ActivationToken {
  std::string token;
  std::chrono::steady_clock::time_point deadline;
};

struct HostState {
  gtk::Ref<GtkApplication> application;
  bool quitting = false;
  bool keep_alive_hold = false;
  bool activated_once = false;
  int focused_windows = 0;
  std::optional<PendingCreation> pending_creation;
  std::optional<ActivationToken> activation_token;
  std::vector<gtk::Connection> application_signals;

  std::array<std::unique_ptr<WindowEntry>, max_windows> windows;
  int window_count = 0;
  int next_window_id = 1;
};

HostState& host();

// The registered window with the id, or null.
WindowEntry* find_window(int id);
// The entry of a GTK window, or null.
WindowEntry* entry_of(GtkWindow* window);

// Sends a lifecycle event, and a window's start-up timing record.
void emit_lifecycle(const char* name, const char* payload = "{}");
void emit_startup_timing(int window, std::string_view event, std::string_view detail);

// Takes the keep-alive hold when no window is open and the framework wants the process kept;
// releases it.
void take_keep_alive_hold();
void release_keep_alive_hold();
// Quits the application as every quit path does.
void quit_application();

// The registry slot of the window, or -1.
int window_slot(int id);
// The window's background rule, added for the whole display; removed when content is ready.
void install_window_background(WindowEntry& entry, const char* color);
void remove_window_background(WindowEntry& entry);
// Content became ready: a pending first show happens now.
void mark_content_ready(WindowEntry& entry);

// Creates the window that a pending request describes; its id or a failure value.
int create_window(const PendingCreation& request);
// Presents the window as its first show, with the timing detail.
void present_first_show(WindowEntry& entry, const char* detail);
// Focuses the window with the pending activation token, as `GtkSetWindowFocus`.
void focus_window(WindowEntry& entry, std::optional<std::string> token);
// Asks the window to close through its close request, which the framework may refuse.
void request_close(GtkWindow* window);
// Destroys the window. One whose keys are still on their way to another window leaves the
// registry at once, as if destroyed, and stays on screen until they have gone through it.
void close_window(GtkWindow* window);
// Destroys at once the windows that wait for their keys to go (the application ends).
void end_departures();
// The application's active window when it is registered, else the first registered window.
WindowEntry* active_or_first_window();

// The parts of a web window that the web-view code builds.
bool setup_web_view(WindowEntry& entry, const PendingCreation& request);
void setup_file_drop(GtkWidget* widget, int window, GtkPropagationPhase phase);
// Authenticates a script message of the page; the message text when it passes.
std::optional<std::string> authenticated_script_message(int window, JSCValue* value);

// The title-bar overlay of a web window, its visibility and the insets it publishes to the page.
void build_titlebar(WindowEntry& entry, int titlebar_height);
void update_titlebar_visibility(WindowEntry& entry);
void publish_insets(WindowEntry& entry);
// The page's drag-region messages and the gestures that move the window from those regions.
void setup_drag_regions(WindowEntry& entry);
// Re-synchronises a native window's bars through the native UI host, when it holds state.
bool sync_native_bars(WindowEntry& entry);

// Closes an open context menu; `restore_focus` is false while the window is being destroyed.
void cleanup_context_menu(GtkPopover* popover, bool restore_focus);

// Notifications' share of the teardown.
void cancel_notification_requests();
bool notification_requests_in_flight();

}  // namespace ravu::native
