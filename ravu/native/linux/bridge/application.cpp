/*
 * Runs the GTK application's life on the main thread and lets other threads hand calls to it.
 * Loading creates the application and opens the dispatch gate; running registers it, blocks until
 * it quits and then tears down in a fixed order; releasing destroys remaining windows and resets
 * the shared host state. GLib's signals are turned into lifecycle events such as "activate" and
 * "open-url". Host state is used without a lock, while queued calls are tracked behind the gate's
 * mutex.
 */
#include <cstdlib>
#include <format>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/src/log.hpp"
#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/json_escape.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/gtk/callback.hpp"
#include "ravu/native/linux/gtk/compat.hpp"

namespace ravu::native {
namespace {

// One queued call; owned by its idle source, freed after the destroy function ran.
struct DispatchRecord {
  void (*callback)(void*);
  void (*destroy)(void*);
  void* data;
  // Borrowed: once attached, the main context holds the reference.
  GSource* source = nullptr;
};

// The only state that other threads touch: whether calls are accepted, and those still queued.
struct DispatchGate {
  std::mutex mutex;
  bool accepting = false;
  std::unordered_set<DispatchRecord*> pending;
};

DispatchGate& gate() {
  static DispatchGate gate;
  return gate;
}

gboolean run_main_thread_dispatch(gpointer data) {
  auto* record = static_cast<DispatchRecord*>(data);
  {
    // The record leaves the set before its callback runs, so close_gate cannot destroy a call
    // already under way. The lock is dropped first because the callback may queue another call.
    std::lock_guard lock(gate().mutex);
    gate().pending.erase(record);
  }
  gtk::guarded("main-thread dispatch", [&] { record->callback(record->data); });
  return G_SOURCE_REMOVE;
}

void destroy_main_thread_dispatch(gpointer data) {
  std::unique_ptr<DispatchRecord> record(static_cast<DispatchRecord*>(data));
  gtk::guarded("main-thread dispatch", [&] { record->destroy(record->data); });
}

// Closes the gate and destroys every call still queued: their destroy functions run, their
// callbacks never do.
void close_gate() {
  std::unordered_set<DispatchRecord*> pending;
  {
    std::lock_guard lock(gate().mutex);
    gate().accepting = false;
    // Taken out under the lock but destroyed after it, since the destroy functions run inside
    // g_source_destroy and may come back to the gate.
    pending.swap(gate().pending);
  }
  for (auto* record : pending) g_source_destroy(record->source);
}

void activate() {
  auto& state = host();
  if (state.activated_once) {
    emit_lifecycle("reopen");
  } else {
    state.activated_once = true;
    emit_lifecycle("activate");
  }
  if (state.pending_creation) {
    // Cleared before the window is created, so a nested activation cannot create it twice.
    auto request = std::move(*state.pending_creation);
    state.pending_creation.reset();
    ravu_on_deferred_window_created(create_window(request));
    return;
  }
  take_keep_alive_hold();
}

int on_command_line(GApplicationCommandLine* command_line) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  // With G_APPLICATION_HANDLES_COMMAND_LINE, GLib emits "command-line" in place of "activate", so
  // activation happens here, before any URL is reported. Argument 0 is the program's name; for
  // "app x:1" the loop emits one open-url event with {"url":"x:1"}.
  activate();
  for (int i = 1; i < argc; ++i) {
    auto payload = std::format(R"({{"url":"{}"}})", escape_json(argv[i]));
    emit_lifecycle("open-url", payload.c_str());
  }
  g_strfreev(argv);
  return 0;
}

}  // namespace

HostState& host() {
  static HostState state;
  return state;
}

void emit_lifecycle(const char* name, const char* payload) {
  ravu_emit_lifecycle_event(name, payload);
}

void emit_startup_timing(int window, std::string_view event, std::string_view detail) {
  // GLib counts microseconds; 1500250 becomes 1500.250 milliseconds.
  auto timestamp = static_cast<double>(g_get_real_time()) / 1000.0;
  platform::log::debug("ravu", "startup timing",
                       {{"event", event},
                        {"source", "native"},
                        {"platform", "linux"},
                        {"window_id", std::to_string(window)},
                        {"detail", detail},
                        {"timestamp_ms", std::format("{:.3f}", timestamp)}});
  auto payload = std::format(
      R"({{"name":"{}","source":"native","platform":"linux","timestampMs":{:.3f},"detail":"{}"}})",
      escape_json(event), timestamp, escape_json(detail));
  ravu_emit_window_event(window, "startup-timing", payload.c_str());
}

// Whether the last run was a remote instance of the application; outlives the host state.
bool& ran_remote() {
  static bool remote = false;
  return remote;
}

void take_keep_alive_hold() {
  auto& state = host();
  // The flag limits this to a single hold, so release_keep_alive_hold can balance it with a single
  // release.
  if (state.window_count != 0 || state.quitting || state.keep_alive_hold || !state.application) {
    return;
  }
  if (!ravu_should_keep_alive_when_all_windows_closed()) return;
  g_application_hold(G_APPLICATION(state.application.get()));
  state.keep_alive_hold = true;
}

void release_keep_alive_hold() {
  auto& state = host();
  if (!state.keep_alive_hold) return;
  state.keep_alive_hold = false;
  if (state.application) g_application_release(G_APPLICATION(state.application.get()));
}

void quit_application() {
  auto& state = host();
  if (!state.application) return;
  // Set before the hold is released, so that take_keep_alive_hold refuses to take a new one during
  // shutdown.
  state.quitting = true;
  release_keep_alive_hold();
  g_application_quit(G_APPLICATION(state.application.get()));
}

}  // namespace ravu::native

using namespace ravu::native;

bool GtkApplicationLoad(const char* application_id) {
  if (application_id == nullptr || !g_application_id_is_valid(application_id)) return false;
  auto& state = host();
  // A repeated call succeeds and keeps the first application, whatever valid id it brings.
  if (state.application) return true;
  adw_init();
  ravu::gtk::keep_label_layouts();
  state.application = ravu::gtk::Ref<GtkApplication>::adopt(
      gtk_application_new(application_id, G_APPLICATION_HANDLES_COMMAND_LINE));
  if (!state.application) return false;
  RavuFontsStart();
  state.quitting = false;
  auto* app = state.application.get();
  using ravu::gtk::Connection;
  state.application_signals.push_back(
      Connection::connect(app, "activate", [](GApplication*) { activate(); }));
  state.application_signals.push_back(Connection::connect(
      app, "command-line",
      [](GApplication*, GApplicationCommandLine* line) { return on_command_line(line); }));
  state.application_signals.push_back(
      Connection::connect(app, "shutdown", [](GApplication*) { emit_lifecycle("before-quit"); }));
  // Opened last: until here GtkDispatchToMainThread refuses calls and destroys their data.
  std::lock_guard lock(gate().mutex);
  gate().accepting = true;
  return true;
}

void GtkRunApplication(char** argv) {
  auto& state = host();
  if (!state.application) return;
  int argc = 0;
  while (argv != nullptr && argv[argc] != nullptr) ++argc;
  auto* application = G_APPLICATION(state.application.get());
  // Registered here rather than inside the run, so that a remote instance can be told apart while
  // it is registered; a failure is left to the run to report.
  ran_remote() = g_application_register(application, nullptr, nullptr) &&
                 g_application_get_is_remote(application);
  g_application_run(application, argc, argv);
  state.quitting = true;
  release_keep_alive_hold();
  // Closed before the main context is turned again below, or queued calls would still run there
  // during teardown.
  close_gate();
  cancel_notification_requests();
  while (notification_requests_in_flight()) g_main_context_iteration(nullptr, TRUE);
  state.activation_token.reset();
  RavuFontsStop();
  state.application_signals.clear();
  state.application.reset();
}

// Has to run before GTK reads GTK_A11Y, as it works by setting that variable. If either variable
// is already in the environment, nothing is changed.
bool GtkPrepareSessionBus() {
  GError* error = nullptr;
  auto bus =
      ravu::gtk::Ref<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (bus) return true;
  std::string why = error != nullptr ? error->message : "";
  g_clear_error(&error);
  if (std::getenv("AT_SPI_BUS_ADDRESS") == nullptr && std::getenv("GTK_A11Y") == nullptr) {
    // The in-process backend rather than none: with none a widget has no accessible context, and
    // what the toolkit hands one (the labels of a button's label, say) is never freed.
    ::setenv("GTK_A11Y", "test", 1);
    platform::log::info("ravu", "there is no session bus, so no screen reader can be reached",
                        {{"why", why}});
  }
  return false;
}

bool GtkApplicationWasRemote() { return ran_remote(); }

void GtkReleaseApplication() {
  auto& state = host();
  // Copied first, because destroying a window changes the registry being walked.
  std::vector<GtkWindow*> windows;
  windows.reserve(static_cast<std::size_t>(state.window_count));
  for (int slot = 0; slot < state.window_count; ++slot) {
    windows.push_back(state.windows[slot]->window);
  }
  // Each window's "destroy" handler takes its entry out of the registry.
  for (auto* window : windows) gtk_window_destroy(window);
  end_departures();
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  // Whatever is left goes now, while the toolkit is alive, rather than at static destruction.
  state = HostState{};
}

void GtkApplicationQuit() { quit_application(); }

// Queues callback(data) for the main loop; true means it was accepted, not that it ran. A given
// destroy runs after the callback, or without it when the gate closes or before a false return, so
// the caller must not free data again after false. Without a destroy function the call is refused
// and data stays with the caller.
bool GtkDispatchToMainThread(void (*callback)(void*), void* data, void (*destroy)(void*)) {
  if (callback == nullptr) {
    if (destroy != nullptr) destroy(data);
    return false;
  }
  if (destroy == nullptr) return false;
  std::unique_ptr<DispatchRecord> record;
  try {
    record = std::make_unique<DispatchRecord>(callback, destroy, data);
  } catch (const std::bad_alloc&) {
    destroy(data);
    return false;
  }
  auto* source = g_idle_source_new();
  // Idle sources default to a lower priority; this puts queued calls on a level with ordinary
  // events.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  // From here on the source's destroy notification owns the record.
  auto* raw = record.release();
  raw->source = source;
  g_source_set_callback(source, run_main_thread_dispatch, raw, destroy_main_thread_dispatch);
  {
    // Check, insert and attach share one lock, so the gate cannot close between them and the main
    // thread, which needs the lock to erase the record, cannot get there before the insert. After
    // the unlock the record may already be freed and is not touched.
    std::unique_lock lock(gate().mutex);
    if (gate().accepting) {
      gate().pending.insert(raw);
      if (g_source_attach(source, nullptr) != 0) {
        lock.unlock();
        g_source_unref(source);
        return true;
      }
      gate().pending.erase(raw);
    }
  }
  // Releasing the unattached source runs the record's destroy notification.
  g_source_unref(source);
  return false;
}
