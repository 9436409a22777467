/*
 * Creates and tracks the program's top-level windows, both web and native, and reports what
 * happens to them as events keyed by window id. create_window builds a window, stores its
 * WindowEntry in the host's registry, ties the entry to the GtkWindow and then connects signals
 * whose handlers look the entry up again by id. on_destroy undoes this when the window goes.
 * Closing takes a detour when a native window still has keys on their way: the window leaves the
 * registry at once but stays alive in a separate list until a timer finds the keys gone. The
 * functions at the end are the entry points for creation, first show and native UI state.
 */
#include "ravu/native/linux/bridge/windows.hpp"

#include <climits>
#include <format>
#include <memory>
#include <utility>
#include <vector>

#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/gtk/callback.hpp"
#include "ravu/native/linux/gtk/owned.hpp"

// The window classes: web windows and native windows differ from their GTK parents only in how they
// measure: a window that is not resizable and has no requested size is held to its maximum size.
extern "C" {

// GObject requires the parent instance as the first member, so that a pointer to this struct is
// also a valid pointer to every ancestor type.
struct RavuGtkWindow {
  GtkApplicationWindow parent;
};
struct RavuGtkWindowClass {
  GtkApplicationWindowClass parent;
};
struct RavuAdwWindow {
  AdwApplicationWindow parent;
};
struct RavuAdwWindowClass {
  AdwApplicationWindowClass parent;
};

}  // extern "C"

namespace ravu::native {
namespace {

// Key under which a window carries a plain pointer to its WindowEntry. The registry owns the
// entry, so on_destroy clears the pointer before the entry is freed.
constexpr const char* entry_key = "ravu-window-entry";

// Sums the CSS margin, border and padding on each side. GTK has deprecated these style context
// calls, hence the guards that silence the warnings.
GtkBorder frame_extents(GtkWidget* widget) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto* style = gtk_widget_get_style_context(widget);
  GtkBorder margin{}, border{}, padding{};
  gtk_style_context_get_margin(style, &margin);
  gtk_style_context_get_border(style, &border);
  gtk_style_context_get_padding(style, &padding);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return {static_cast<gint16>(margin.left + border.left + padding.left),
          static_cast<gint16>(margin.right + border.right + padding.right),
          static_cast<gint16>(margin.top + border.top + padding.top),
          static_cast<gint16>(margin.bottom + border.bottom + padding.bottom)};
}

// Lowers the sizes the parent class has just measured, and never raises them. With a max_height of
// 600 and extents of 10 at the top and 14 at the bottom, the limit is 576, so a natural height of
// 900 becomes 576 while one of 400 stays.
void limit_measure(GtkWidget* widget, GtkOrientation orientation, int* minimum, int* natural) {
  auto* entry = entry_of(GTK_WINDOW(widget));
  // The entry is null while create_window is still building the window and again after on_destroy,
  // and GTK may measure at either time. The parent's result then stands.
  if (entry == nullptr || gtk_window_get_resizable(GTK_WINDOW(widget))) return;
  auto extents = frame_extents(widget);
  int limit = 0;
  if (orientation == GTK_ORIENTATION_VERTICAL) {
    if (!entry->height_unset || entry->max_height <= 0) return;
    // Extents larger than the maximum would give a negative size, which GTK does not accept from
    // measure, so the limit stops at zero.
    limit = std::max(0, entry->max_height - (extents.top + extents.bottom));
  } else {
    if (!entry->width_unset || entry->max_width <= 0) return;
    limit = std::max(0, entry->max_width - (extents.left + extents.right));
  }
  // Both values are capped by the same limit, which keeps the minimum from exceeding the natural
  // size.
  if (minimum != nullptr) *minimum = std::min(*minimum, limit);
  if (natural != nullptr) *natural = std::min(*natural, limit);
}

}  // namespace
}  // namespace ravu::native

extern "C" {

// Generates the ravu_gtk_window_get_type function used by create_window and the
// ravu_gtk_window_parent_class pointer through which the measure override chains up.
G_DEFINE_TYPE(RavuGtkWindow, ravu_gtk_window, GTK_TYPE_APPLICATION_WINDOW)
G_DEFINE_TYPE(RavuAdwWindow, ravu_adw_window, ADW_TYPE_APPLICATION_WINDOW)

static void ravu_gtk_window_measure(GtkWidget* widget, GtkOrientation orientation, int for_size,
                                    int* minimum, int* natural, int* minimum_baseline,
                                    int* natural_baseline) {
  // The parent has to measure first, because limit_measure only adjusts values that are already in
  // minimum and natural.
  GTK_WIDGET_CLASS(ravu_gtk_window_parent_class)
      ->measure(widget, orientation, for_size, minimum, natural, minimum_baseline,
                natural_baseline);
  ravu::native::limit_measure(widget, orientation, minimum, natural);
}

static void ravu_adw_window_measure(GtkWidget* widget, GtkOrientation orientation, int for_size,
                                    int* minimum, int* natural, int* minimum_baseline,
                                    int* natural_baseline) {
  GTK_WIDGET_CLASS(ravu_adw_window_parent_class)
      ->measure(widget, orientation, for_size, minimum, natural, minimum_baseline,
                natural_baseline);
  ravu::native::limit_measure(widget, orientation, minimum, natural);
}

static void ravu_gtk_window_class_init(RavuGtkWindowClass* type) {
  GTK_WIDGET_CLASS(type)->measure = ravu_gtk_window_measure;
}
static void ravu_gtk_window_init(RavuGtkWindow*) {}
static void ravu_adw_window_class_init(RavuAdwWindowClass* type) {
  GTK_WIDGET_CLASS(type)->measure = ravu_adw_window_measure;
}
static void ravu_adw_window_init(RavuAdwWindow*) {}

}  // extern "C"

namespace ravu::native {
namespace {

void send_window_event(int id, const char* name, const char* payload = "{}") {
  ravu_on_window_event(id, name, payload);
}

// After INT_MAX the ids start again at 1, which avoids signed overflow and keeps clear of 0 and
// -1, the values create_window returns when it fails.
int take_window_id() {
  auto& state = host();
  int id = state.next_window_id;
  state.next_window_id = id == INT_MAX ? 1 : id + 1;
  return id;
}

// Counts a window as visible when it is mapped and its toplevel is neither minimized nor
// suspended. Several signals lead here for one change, so the last reported value in the entry
// filters out repeats.
void update_visibility(WindowEntry& entry) {
  auto* widget = GTK_WIDGET(entry.window);
  int visible = 1;
  if (!gtk_widget_get_mapped(widget)) {
    visible = 0;
  } else if (auto* surface = gtk_native_get_surface(GTK_NATIVE(widget));
             surface != nullptr && GDK_IS_TOPLEVEL(surface)) {
    auto toplevel = gdk_toplevel_get_state(GDK_TOPLEVEL(surface));
    visible = (toplevel & (GDK_TOPLEVEL_STATE_MINIMIZED | GDK_TOPLEVEL_STATE_SUSPENDED)) ? 0 : 1;
  }
  if (visible == entry.visibility) return;
  entry.visibility = visible;
  ravu_emit_window_event(entry.id, "visibility",
                         visible ? R"({"visible":true})" : R"({"visible":false})");
}

// Handles each layout of the window's surface: ignores sizes already seen, pulls a window above
// its maximum back, and otherwise reports the new size.
void on_layout(int id, int width, int height) {
  auto* entry = find_window(id);
  if (entry == nullptr || (width == entry->last_width && height == entry->last_height)) return;
  entry->last_width = width;
  entry->last_height = height;
  bool resizable = gtk_window_get_resizable(entry->window);
  // An axis that is not resizable and had no requested size is left out, because limit_measure
  // already holds it to the maximum.
  bool clamp_width =
      (resizable || !entry->width_unset) && entry->max_width > 0 && width > entry->max_width;
  bool clamp_height =
      (resizable || !entry->height_unset) && entry->max_height > 0 && height > entry->max_height;
  if (clamp_width || clamp_height) {
    int default_width = 0, default_height = 0;
    gtk_window_get_default_size(entry->window, &default_width, &default_height);
    int target_width = clamp_width ? entry->max_width : default_width;
    int target_height = clamp_height ? entry->max_height : default_height;
    // With a maximum width of 800, a layout of 1000 by 600 and a default of 900 by 600, the
    // default becomes 800 by 600 and no event is sent for the oversized layout. If the default is
    // already 800 by 600, setting it again would change nothing, so the actual size is reported
    // instead.
    if (target_width != default_width || target_height != default_height) {
      gtk_window_set_default_size(entry->window, target_width, target_height);
      return;
    }
  }
  auto payload = std::format(R"({{"width":{},"height":{}}})", width, height);
  send_window_event(id, "resized", payload.c_str());
}

// The surface exists only once the window is realized, so its signals are connected here and not
// with the window's own in connect_window_signals.
void on_realize(WindowEntry& entry) {
  auto* surface = gtk_native_get_surface(GTK_NATIVE(entry.window));
  if (surface == nullptr) return;
  // Recording the starting size keeps a first layout at that same size from being reported as a
  // resize.
  entry.last_width = gdk_surface_get_width(surface);
  entry.last_height = gdk_surface_get_height(surface);
  // The handlers capture the id and not the entry, so one that runs after the entry is gone finds
  // nothing and does not follow a dangling pointer.
  int id = entry.id;
  entry.connections.push_back(gtk::Connection::connect(
      surface, "layout",
      [id](GdkSurface*, int width, int height) { on_layout(id, width, height); }));
  entry.connections.push_back(
      gtk::Connection::connect(surface, "notify::state", [id](GdkSurface*, GParamSpec*) {
        if (auto* entry = find_window(id)) update_visibility(*entry);
      }));
  if (entry.native && GDK_IS_TOPLEVEL(surface)) {
    auto resync = [id](GdkSurface*, GParamSpec*) {
      if (auto* entry = find_window(id)) sync_native_bars(*entry);
    };
    entry.connections.push_back(gtk::Connection::connect(surface, "notify::capabilities", resync));
    entry.connections.push_back(gtk::Connection::connect(surface, "notify::mapped", resync));
  }
}

// Counts focused windows across the program. Only the step from 0 to 1 emits the lifecycle events,
// and they go out before the window's own focus event; a second window raises the count to 2
// without them.
void on_focus_enter(int id) {
  auto& state = host();
  if (state.focused_windows == 0) {
    emit_lifecycle("foreground");
    emit_lifecycle("activate");
    state.focused_windows = 1;
  } else {
    ++state.focused_windows;
  }
  send_window_event(id, "focused");
}

void on_focus_leave(int id) {
  auto& state = host();
  // The check keeps the count from going below zero, and the background event is sent only when
  // the last focused window loses focus.
  if (state.focused_windows > 0) {
    --state.focused_windows;
    if (state.focused_windows == 0) emit_lifecycle("background");
  }
  send_window_event(id, "unfocused");
}

// Fills the gap with the last entry so that the used slots stay contiguous. Slot numbers are
// therefore not stable: with entries A, B and C, removing A moves C to slot 0.
void remove_entry(WindowEntry* entry) {
  auto& state = host();
  for (int slot = 0; slot < state.window_count; ++slot) {
    if (state.windows[slot].get() != entry) continue;
    // Held in a local so that the entry is destroyed on return, when the slots and the count
    // already agree again.
    auto removed = std::move(state.windows[slot]);
    state.windows[slot] = std::move(state.windows[state.window_count - 1]);
    --state.window_count;
    return;
  }
}

// Takes a window out of the registry and releases what its entry holds. It runs from the destroy
// signal, or directly from depart while the window itself lives on. The entry is freed by
// remove_entry, so nothing may use it after that call.
void on_destroy(int id) {
  // Sent while the entry is still registered, so a listener can still look the window up. The
  // entry is fetched only afterwards, in case the listener's work has already removed it.
  send_window_event(id, "destroyed");
  auto* entry = find_window(id);
  if (entry == nullptr) return;
  entry->first_show_timer.cancel();
  if (auto* view = entry->web_view.get(); view && entry->insets_sheet) {
    webkit_user_content_manager_remove_style_sheet(webkit_web_view_get_user_content_manager(view),
                                                   entry->insets_sheet.get());
  }
  entry->insets_sheet.reset();
  // The menu is moved out first, so the entry no longer refers to it while it is being cleaned up.
  if (auto menu = std::move(entry->context_menu)) cleanup_context_menu(menu.get(), false);
  remove_window_background(*entry);
  entry->native_ui.reset();
  // From here entry_of returns null for this window, which matters for a departing window that GTK
  // goes on measuring after its entry is freed.
  g_object_set_data(G_OBJECT(entry->window), entry_key, nullptr);
  remove_entry(entry);
  // Counterpart of the release at the end of a successful create_window, so each registered window
  // accounts for one release and one take.
  take_keep_alive_hold();
}

// A window closed while keys typed to it were still on their way to another window through its
// surface. Out of the registry already, so that a window of the same label can open, it stays
// on screen, where the toolkit still delivers what comes through it, until the keys have gone.
struct Departure {
  GtkWindow* window = nullptr;
  // Moved out of the entry by depart, so that the reset in on_destroy finds nothing to free and
  // the keys in flight keep their state.
  std::unique_ptr<NativeUiState> ui;
  unsigned checks = 0;  // The checks still to make before the window goes whatever it holds.
};

struct Departures {
  std::vector<Departure> list;
  gtk::Source check;
};

// How often departing windows look whether their keys have gone, and for how many checks: as long
// as the keys wait for their window and then for the answers to the shortcuts among them. A check
// that comes late counts as one, so a program that was held up keeps its keys.
constexpr unsigned kDepartureCheckMs = 50;
// 300 checks at 50 ms apart give a departing window at least 15 seconds before it is destroyed
// regardless of its keys.
constexpr unsigned kDepartureChecks = 300;

Departures& departures() {
  static Departures departures;
  return departures;
}

// The UI state is released before its window is destroyed, the same order as in on_destroy.
void end_departure(Departure departure) {
  departure.ui.reset();
  gtk_window_destroy(departure.window);
}

// Timer callback that ends the departures whose keys have gone or whose checks have run out. It
// returns false when none are left, which stops the timer until depart starts another.
bool check_departures() {
  auto& list = departures().list;
  // Ended departures are collected first and destroyed after the loop, because destroying a window
  // runs handlers that could change the list while it is being walked.
  std::vector<Departure> ended;
  for (auto at = list.begin(); at != list.end();) {
    if (--at->checks > 0 && at->ui->keys_on_their_way()) {
      ++at;
      continue;
    }
    ended.push_back(std::move(*at));
    at = list.erase(at);
  }
  for (auto& departure : ended) end_departure(std::move(departure));
  return !departures().list.empty();
}

// Moves the window and its UI state into the departure list, then unregisters the window as if it
// had been destroyed. The entry passed in is freed along the way and must not be used by the
// caller afterwards.
void depart(WindowEntry& entry) {
  auto& held = departures();
  auto& departure = held.list.emplace_back(Departure{
      .window = entry.window, .ui = std::move(entry.native_ui), .checks = kDepartureChecks});
  // A pointer to the state itself stays valid if the list grows and moves its elements during
  // on_destroy, whereas the departure reference would not.
  auto* ui = departure.ui.get();
  // Everything but the window's state goes as with its destruction; the entry's signals go with
  // the entry, so the window's own destruction later tells the framework nothing twice.
  on_destroy(entry.id);
  if (!held.check.active()) held.check = gtk::Source::timeout(kDepartureCheckMs, check_departures);
  ui->hand_keys_on();
}

// Must run after the entry is in the registry, since the handlers find it through its id.
void connect_window_signals(WindowEntry& entry) {
  auto* window = entry.window;
  int id = entry.id;
  using gtk::Connection;
  entry.connections.push_back(Connection::connect(window, "close-request", [id](GtkWindow*) {
    send_window_event(id, "close_requested");
    // Returning true from close-request stops GTK from closing the window; with false its default
    // handling goes on to destroy it.
    return static_cast<gboolean>(ravu_should_prevent_close(id));
  }));
  entry.connections.push_back(
      Connection::connect(window, "destroy", [id](GtkWidget*) { on_destroy(id); }));
  entry.connections.push_back(Connection::connect(window, "realize", [id](GtkWidget*) {
    if (auto* entry = find_window(id)) on_realize(*entry);
  }));
  // A window that is already realized will not send the signal again, so its handler is run by
  // hand. The mapped check at the end does the same for visibility.
  if (gtk_widget_get_realized(GTK_WIDGET(window))) on_realize(entry);
  auto visibility = [id](GtkWidget*) {
    if (auto* entry = find_window(id)) update_visibility(*entry);
  };
  entry.connections.push_back(Connection::connect(window, "map", visibility, true));
  entry.connections.push_back(Connection::connect(window, "unmap", visibility, true));
  auto* focus = gtk_event_controller_focus_new();
  entry.connections.push_back(
      Connection::connect(focus, "enter", [id](GtkEventController*) { on_focus_enter(id); }));
  entry.connections.push_back(
      Connection::connect(focus, "leave", [id](GtkEventController*) { on_focus_leave(id); }));
  // The window takes ownership of the controller here, so it needs no release of its own.
  gtk_widget_add_controller(GTK_WIDGET(window), focus);
  if (gtk_widget_get_mapped(GTK_WIDGET(window))) update_visibility(entry);
}

// Nests the header bar in a toolbar view and that in an overlay, which becomes the window's
// content. An undecorated window still gets a header bar, only hidden, so the entry's header_bar
// is set either way.
void build_native_content(WindowEntry& entry, const PendingCreation& request) {
  auto* toolbar = adw_toolbar_view_new();
  auto* header = adw_header_bar_new();
  gtk_widget_set_visible(header, request.decorated);
  adw_toolbar_view_add_top_bar(ADW_TOOLBAR_VIEW(toolbar), header);
  if (request.titlebar_overlay)
    adw_toolbar_view_set_extend_content_to_top_edge(ADW_TOOLBAR_VIEW(toolbar), TRUE);
  auto* overlay = gtk_overlay_new();
  gtk_overlay_set_child(GTK_OVERLAY(overlay), toolbar);
  adw_application_window_set_content(ADW_APPLICATION_WINDOW(entry.window), overlay);
  setup_file_drop(toolbar, entry.id, GTK_PHASE_CAPTURE);
  entry.toolbar_view = ADW_TOOLBAR_VIEW(toolbar);
  entry.header_bar = ADW_HEADER_BAR(header);
  if (request.background_color) install_window_background(entry, request.background_color->c_str());
}

}  // namespace

// Destroys the window at once unless it is registered and its native UI still has keys on their
// way, in which case depart keeps it alive for them. Immediate destruction reaches on_destroy
// through the destroy signal.
void close_window(GtkWindow* window) {
  auto* entry = entry_of(window);
  if (entry == nullptr || find_window(entry->id) != entry || !entry->native_ui ||
      !entry->native_ui->keys_on_their_way()) {
    gtk_window_destroy(window);
    return;
  }
  depart(*entry);
}

// Ends all departures without waiting for their keys. The list is swapped for an empty one first,
// so handlers run by the destruction cannot disturb the loop.
void end_departures() {
  auto& held = departures();
  held.check.cancel();
  for (auto& departure : std::exchange(held.list, {})) end_departure(std::move(departure));
}

// Colours the window through a style sheet. The provider applies to the whole display, so the
// window gets a name of its own to select by, such as ravu-window-7 for id 7. A colour that does
// not parse leaves the window unchanged.
void install_window_background(WindowEntry& entry, const char* color) {
  GdkRGBA rgba;
  if (!gdk_rgba_parse(&rgba, color)) return;
  auto name = std::format("ravu-window-{}", entry.id);
  gtk_widget_set_name(GTK_WIDGET(entry.window), name.c_str());
  // The parsed colour is printed back, so the style sheet receives a normalized value such as
  // rgb(255,0,0) and not the caller's text.
  gtk::Text printed(gdk_rgba_to_string(&rgba));
  auto css = std::format("#{} {{ background-color: {}; }}", name, printed.get());
  entry.background_provider = gtk::Ref<GtkCssProvider>::adopt(gtk_css_provider_new());
  gtk_css_provider_load_from_string(entry.background_provider.get(), css.c_str());
  gtk_style_context_add_provider_for_display(gdk_display_get_default(),
                                             GTK_STYLE_PROVIDER(entry.background_provider.get()),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// Does nothing without a provider, so it can run when the content is ready and again when the
// window is destroyed.
void remove_window_background(WindowEntry& entry) {
  if (!entry.background_provider) return;
  gtk_style_context_remove_provider_for_display(
      gdk_display_get_default(), GTK_STYLE_PROVIDER(entry.background_provider.get()));
  entry.background_provider.reset();
}

// Returns null for an unknown id. The pointer is good only until that window's entry is removed,
// which is why callbacks keep the id and look it up each time.
WindowEntry* find_window(int id) {
  auto& state = host();
  for (int slot = 0; slot < state.window_count; ++slot) {
    if (state.windows[slot]->id == id) return state.windows[slot].get();
  }
  return nullptr;
}

WindowEntry* entry_of(GtkWindow* window) {
  return static_cast<WindowEntry*>(g_object_get_data(G_OBJECT(window), entry_key));
}

// The slot holds only until the next removal, since remove_entry may move another entry into it.
int window_slot(int id) {
  auto& state = host();
  for (int slot = 0; slot < state.window_count; ++slot) {
    if (state.windows[slot]->id == id) return slot;
  }
  return -1;
}

// Returns the new window's id, 0 when web views could not be prepared, or -1 when the web view
// setup fails or the registry is full.
int create_window(const PendingCreation& request) {
  auto& state = host();
  if (!request.native && !ravu_linux_prepare_web_views()) return 0;
  int id = take_window_id();
  emit_startup_timing(id, "native-window-init-start", "");
  auto type = request.native ? ravu_adw_window_get_type() : ravu_gtk_window_get_type();
  auto* window = GTK_WINDOW(g_object_new(type, "application", state.application.get(), nullptr));
  gtk_window_set_title(window, request.title ? request.title->c_str() : "Ravu");
  // GTK takes -1 as no default size, so lower values are raised to it. A requested 0 also counts
  // as unset in the entry below.
  gtk_window_set_default_size(window, std::max(request.width, -1), std::max(request.height, -1));
  gtk_window_set_decorated(window, request.decorated);
  gtk_window_set_resizable(window, request.resizable);

  auto entry = std::make_unique<WindowEntry>();
  entry->window = window;
  entry->id = id;
  entry->native = request.native;
  entry->generation = request.generation;
  entry->host = request.host.value_or("");
  entry->width_unset = request.width < 1;
  entry->height_unset = request.height < 1;

  if (request.native) {
    build_native_content(*entry, request);
  } else if (!setup_web_view(*entry, request)) {
    // No signals are connected yet, so destroying the window does not reach on_destroy, and the
    // display-wide style provider has to be removed by hand.
    remove_window_background(*entry);
    gtk_window_destroy(window);
    return -1;
  }
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);

  if (state.window_count >= max_windows) {
    g_warning("[ravu] Window registry full (max %d), cannot create window %d", max_windows, id);
    remove_window_background(*entry);
    entry.reset();
    gtk_window_destroy(window);
    return -1;
  }
  // The entry pointer is empty after the move into the registry, but the object keeps its address,
  // so this reference stays valid.
  auto& stored = *entry;
  state.windows[state.window_count++] = std::move(entry);
  g_object_set_data(G_OBJECT(window), entry_key, &stored);
  if (!stored.native && stored.start_side) update_titlebar_visibility(stored);
  connect_window_signals(stored);
  // Native windows are not presented here whatever the request says; they wait for a separate call
  // such as GtkShowWindowWhenReady.
  if (!stored.native && request.visible) {
    emit_startup_timing(id, "first-native-show", "initial-visible");
    gtk_window_present(window);
  }
  release_keep_alive_hold();
  emit_startup_timing(id, "native-window-init-end", "");
  return id;
}

void present_first_show(WindowEntry& entry, const char* detail) {
  emit_startup_timing(entry.id, "first-native-show", detail);
  gtk_window_present(entry.window);
}

// Completes the other half of GtkShowWindowWhenReady: if a show is waiting, its timer is cancelled
// and the window presented; if not, the flag lets a later request show it at once.
void mark_content_ready(WindowEntry& entry) {
  entry.content_ready = true;
  if (!entry.show_pending) return;
  entry.show_pending = false;
  entry.first_show_timer.cancel();
  present_first_show(entry, "ready");
}

bool sync_native_bars(WindowEntry& entry) {
  if (!entry.native_ui) return false;
  entry.native_ui->sync_bars();
  return true;
}

}  // namespace ravu::native

using namespace ravu::native;

namespace {

// Keeps a creation asked for before the application is registered; it runs at activation.
int defer_or_create(PendingCreation request) {
  auto& state = host();
  if (!state.application ||
      !g_application_get_is_registered(G_APPLICATION(state.application.get()))) {
    state.pending_creation = std::move(request);
    return -1;
  }
  return create_window(request);
}

// Copies the text, so a deferred request does not depend on the caller's pointers. Null becomes no
// value, while an empty string stays a value: a null title falls back to the default but an empty
// one is kept.
std::optional<std::string> text_or_none(const char* text) {
  return text != nullptr ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

// The first two integers are accepted but ignored.
int GtkCreateWindow(int, int, int width, int height, const char* title, const char* startup_script,
                    bool decorated, bool transparent, bool resizable, bool visible,
                    bool titlebar_overlay, int titlebar_height, bool developer_tools,
                    bool clipboard_access, bool open_windows, const char* background_color) {
  return ravu::gtk::guarded("GtkCreateWindow", [&] {
    return defer_or_create({.native = false,
                            .width = width,
                            .height = height,
                            .title = text_or_none(title),
                            .startup_script = text_or_none(startup_script),
                            .background_color = text_or_none(background_color),
                            .decorated = decorated,
                            .transparent = transparent,
                            .resizable = resizable,
                            .visible = visible,
                            .titlebar_overlay = titlebar_overlay,
                            .titlebar_height = titlebar_height,
                            .developer_tools = developer_tools,
                            .clipboard_access = clipboard_access,
                            .open_windows = open_windows});
  });
}

int GtkCreateNativeWindow(int, int, int width, int height, const char* title, bool decorated,
                          bool resizable, bool titlebar_overlay, const char* background_color,
                          const char* host_string, std::uint64_t generation) {
  return ravu::gtk::guarded("GtkCreateNativeWindow", [&] {
    return defer_or_create({.native = true,
                            .width = width,
                            .height = height,
                            .title = text_or_none(title),
                            .background_color = text_or_none(background_color),
                            .host = text_or_none(host_string),
                            .decorated = decorated,
                            .transparent = false,
                            .resizable = resizable,
                            .visible = false,
                            .titlebar_overlay = titlebar_overlay,
                            .generation = generation});
  });
}

// Shows the window now if its content is ready, otherwise when it becomes ready or the timeout
// passes, whichever comes first. A timeout of zero or less waits for the content alone, and a
// repeated call replaces the earlier timer.
void GtkShowWindowWhenReady(int id, int timeout_ms) {
  auto* entry = find_window(id);
  if (entry == nullptr) return;
  if (entry->content_ready) {
    entry->show_pending = false;
    entry->first_show_timer.cancel();
    present_first_show(*entry, "ready");
    return;
  }
  entry->show_pending = true;
  entry->first_show_timer.cancel();
  if (timeout_ms <= 0) return;
  entry->first_show_timer = ravu::gtk::Source::timeout(static_cast<unsigned>(timeout_ms), [id] {
    auto* entry = find_window(id);
    if (entry == nullptr || !entry->show_pending) return;
    // Cleared before presenting, so content that becomes ready after the timeout does not present
    // the window a second time.
    entry->show_pending = false;
    present_first_show(*entry, "ready");
  });
}

void GtkWindowContentReady(int id) {
  auto* entry = find_window(id);
  if (entry == nullptr) return;
  // The background colour stands in only until the content is there, so it goes before the window
  // may be shown.
  remove_window_background(*entry);
  mark_content_ready(*entry);
}

// Succeeds only for a native window whose generation matches, so a caller holding an id from an
// earlier generation is turned away. Null outputs are skipped, and on failure none are written.
// The host string points into the entry and lasts only as long as it does.
bool ravu_linux_native_ui_host(int id, std::uint64_t generation, GtkWindow** window,
                               AdwToolbarView** toolbar_view, AdwHeaderBar** header_bar,
                               const char** host_string) {
  auto* entry = find_window(id);
  if (entry == nullptr || !entry->native || entry->generation != generation) return false;
  if (window != nullptr) *window = entry->window;
  if (toolbar_view != nullptr) *toolbar_view = entry->toolbar_view;
  if (header_bar != nullptr) *header_bar = entry->header_bar;
  if (host_string != nullptr) *host_string = entry->host.c_str();
  return true;
}

// The registry entry keeps ownership of the returned state. Null means either no matching window
// or one whose state has not been set.
NativeUiState* ravu_linux_native_ui_state(int id, std::uint64_t generation) {
  auto* entry = find_window(id);
  if (entry == nullptr || !entry->native || entry->generation != generation) return nullptr;
  return entry->native_ui.get();
}

// Takes the state only when it returns true. On failure, which includes a window that already has
// one, the caller's pointer is left untouched and still owns it.
bool ravu_linux_native_ui_set_state(int id, std::uint64_t generation,
                                    std::unique_ptr<NativeUiState>& state) {
  auto* entry = find_window(id);
  if (entry == nullptr || !entry->native || entry->generation != generation || entry->native_ui) {
    return false;
  }
  entry->native_ui = std::move(state);
  return true;
}
