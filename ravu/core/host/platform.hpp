#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ravu/core/config/window.hpp"
#include "ravu/core/runtime/window_host.hpp"

// What the host bridge needs of the native host layer: the application's life, window creation,
// pages, batches and the few desktop services. The Linux host implements it over GTK; the
// framework's own code never names GTK.
namespace ravu::host {

// The native window id of a hosted window: 0 or less while there is no native window. Window
// creation writes it; the window host only reads it, from any thread.
using NativeIdCell = std::shared_ptr<std::atomic<std::int32_t>>;

// The creation parameters of a web-view window. Texts are NUL-terminated and outlive the call.
struct WebWindowParams {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  const char* title = "";
  const char* page_script = "";
  bool decorations = true, transparent = false, resizable = true, shown_at_once = true;
  bool titlebar_overlay = false;
  std::int32_t titlebar_overlay_height = 0;
  bool devtools = false, clipboard_access = false, popups = false;
  const char* background = "";
};

// The creation parameters of a native-view window.
struct NativeWindowParams {
  std::int32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
  const char* title = "";
  bool decorations = true, resizable = true, titlebar_overlay = false;
  const char* background = "";
  const char* icon = nullptr;
  std::uint64_t generation = 0;
};

// The native host layer. The run routine owns it for the life of the process. Unless a member
// says otherwise it is called on the main thread (the thread that runs `run_application`).
class NativePlatform {
 public:
  virtual ~NativePlatform() = default;

  // Creates the application under the id; false for an invalid id or a failure.
  virtual bool load_application(std::string_view identifier) = 0;
  // Runs the main loop on this thread until the application ends; the arguments are the program
  // path and the launch URLs.
  virtual void run_application(const std::vector<std::string>& arguments) = 0;
  // Whether the last run only handed its launch to an instance of the application that was
  // already running, and ended without being the application itself.
  virtual bool handed_over() const { return false; }
  // Asks the application to quit, from any thread; returns at once when the loop has ended.
  virtual void request_stop() = 0;
  // Destroys what the application still holds (its windows, their nodes and state) once the loop
  // has ended and the run routine has taken its windows down, before the process exits.
  virtual void release_application() {}

  // Queues the work on the main thread, from any thread; false when refused, and the work has
  // then been destroyed unrun.
  virtual bool dispatch(std::move_only_function<void()> work) = 0;
  // Runs the work on the main thread and waits for it (inline on the main thread); false when it
  // did not run.
  virtual bool run_on_main(std::move_only_function<void()> work) = 0;

  // The per-window interface over the native id cell; any thread.
  virtual std::shared_ptr<runtime::WindowHost> new_window_host(const config::WindowConfig& settings,
                                                               NativeIdCell native_id) = 0;
  // A window's positive id; -1 when creation waits for the application's activation (reported
  // later through the deferred-window callback); 0 or less for a failure.
  virtual int create_web_window(const WebWindowParams& params) = 0;
  virtual int create_native_window(const NativeWindowParams& params) = 0;
  virtual void load_url(int window, const char* url) = 0;
  virtual void configure_tray_window(int window) = 0;

  // Evaluates the script in the window's page; any thread.
  virtual void evaluate_script(int window, const char* script) = 0;
  // Applies one batch of native UI operations to the window.
  virtual void apply_native_batch(int window, const char* batch) = 0;

  // The launcher badge (0 sent, 1 no application, 2 not registered, 3 no bus, 4 out of memory,
  // 5 the emission failed); any thread.
  virtual int set_badge(std::int64_t count, bool visible) = 0;
  // Whether the desktop shows a 12-hour clock; any thread.
  virtual bool uses_12_hour_clock() = 0;

  // The tray item: sets its id (null for the default) and whether activating it opens its menu
  // (-1 automatic, 0, 1), then creates it with the tooltip and the icon file (either may be null).
  // An item that exists is only updated.
  virtual void create_tray_icon(const char* id, int item_is_menu, const char* tooltip,
                                const char* icon) = 0;
  // The icon file of the tray item; an empty path for none.
  virtual void set_tray_icon(const char* icon) = 0;
  // The tray menu as the JSON array of its items.
  virtual void set_tray_menu(const char* menu) = 0;
  virtual void set_tray_tooltip(const char* tooltip) = 0;
  virtual void remove_tray_icon() = 0;
  // Whether the desktop prefers a dark theme, for the tray icon's variant.
  virtual bool prefers_dark_theme() = 0;
  // Shows and focuses the hidden tray window, or hides the visible one.
  virtual void toggle_tray_window(int window) = 0;
  // Pops up the context menu (a JSON array of item descriptions) in the web window at the
  // pointer; the key comes back when the menu closes.
  virtual void show_context_menu(int window, std::uint64_t key, const char* menu) = 0;
};

}  // namespace ravu::host
