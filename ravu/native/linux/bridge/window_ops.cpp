/*
 * Carries out the host's requests on existing windows, each found by its id; an unknown id does
 * nothing or gives a neutral answer. Most calls go straight to GTK. Positions are the exception:
 * GTK 4 has no call for them, so they go through Xlib in device pixels and have no effect on other
 * displays. A place asked for before a window is mapped is stored on the window and applied by
 * place_on_map. Showing and focusing tray windows both end in GtkShowWindow, which places the
 * pop-up anew each time.
 */
#include <algorithm>
#include <optional>
#include <utility>

#include <X11/Xatom.h>
#include <gdk/x11/gdkx.h>

#include "platform/src/log.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/bridge/windows.hpp"
#include "ravu/native/linux/gtk/compat.hpp"

using namespace ravu::native;

namespace {

GtkWindow* window_of(int id) {
  auto* entry = find_window(id);
  return entry != nullptr ? entry->window : nullptr;
}

// A window has no surface until it is realised, so null is an ordinary answer here and callers
// must choose what it means for them.
GdkToplevel* toplevel_of(GtkWindow* window) {
  if (window == nullptr) return nullptr;
  auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface != nullptr && GDK_IS_TOPLEVEL(surface) ? GDK_TOPLEVEL(surface) : nullptr;
}

// Places a tray pop-up under the pointer on X11, kept on the screen; other displays place it
// themselves.
void place_tray_window(WindowEntry& entry) {
  auto* widget = GTK_WIDGET(entry.window);
  // Realising creates the X window without showing it, so its type and place can be set before it
  // first appears.
  gtk_widget_realize(widget);
  auto* surface = gtk_native_get_surface(GTK_NATIVE(widget));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return;
  // GTK marks its X11 access deprecated; X11 is still where placing a pop-up is ours to do.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  auto xid = gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
  Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  Atom utility = XInternAtom(display, "_NET_WM_WINDOW_TYPE_UTILITY", False);
  // Xlib expects 32-bit property data as an array of long, which is the size of Atom, so the
  // address of one Atom with a count of 1 is right even where long has 64 bits.
  XChangeProperty(display, xid, type, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&utility), 1);
  auto root = DefaultRootWindow(display);
  Window root_return = 0, child = 0;
  int x = 0, y = 0, window_x = 0, window_y = 0;
  unsigned mask = 0;
  // Fails when the pointer is on another X screen; the window then stays where it is.
  if (XQueryPointer(display, root, &root_return, &child, &x, &y, &window_x, &window_y, &mask)) {
    int width = 0, height = 0;
    gtk_window_get_default_size(entry.window, &width, &height);
    int scale = gdk_surface_get_scale_factor(surface);
    auto* screen = DefaultScreenOfDisplay(display);
    // GTK sizes are logical and X works in device pixels, hence the scale. On a screen 1920 wide,
    // a window of 300 at scale 2 gives 1920 - 600 = 1320, so a pointer at 1800 puts the left edge
    // at 1320. A window larger than the screen gets 0, which also keeps the range given to clamp
    // valid.
    int max_x = std::max(0, WidthOfScreen(screen) - scale * width);
    int max_y = std::max(0, HeightOfScreen(screen) - scale * height);
    XMoveWindow(display, xid, std::clamp(x, 0, max_x), std::clamp(y, 0, max_y));
  }
  // These requests bypass GTK, so they are pushed out here and do not wait in Xlib's buffer.
  XFlush(display);
}

// The X display and window of a realised window on X11; none elsewhere.
std::optional<std::pair<Display*, Window>> x_window(GtkWindow* window) {
  auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  auto xid = gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return std::pair(display, xid);
}

// The room the window manager's frame takes left of and above the window, as it states it.
std::pair<int, int> frame_lead(Display* display, Window xid) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::pair<int, int> lead{0, 0};
  // Asks for four values, which the property orders as left, right, top, bottom. A window manager
  // that does not set it leaves the lead at 0, 0.
  if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4,
                         False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && count == 4) {
      // Xlib hands 32-bit items back as long, so reading them as int would go wrong on 64-bit
      // systems. Values 5, 5, 30, 5 give a lead of 5 and 30.
      const auto* extents = reinterpret_cast<const long*>(data);
      lead = {static_cast<int>(extents[0]), static_cast<int>(extents[2])};
    }
    // Freed whatever the format was, since Xlib allocates the buffer even for data that is not
    // used.
    XFree(data);
  }
  return lead;
}

// Where the window's frame stands on the screen: the place that moving it to gives back.
std::optional<std::pair<int, int>> frame_place(GtkWindow* window) {
  auto found = x_window(window);
  if (!found) return std::nullopt;
  auto [display, xid] = *found;
  int x = 0, y = 0;
  Window child = 0;
  // Gives the window's own corner in screen coordinates, inside the frame. With that corner at
  // 105, 130 and a lead of 5 and 30, the frame stands at 100, 100.
  if (!XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  const auto [left, top] = frame_lead(display, xid);
  return std::pair(x - left, y - top);
}

// Asks the window manager to stand the window's frame at that place, kept on the screen. A
// window manager honours a move asked of a window it manages, while it places new windows
// itself.
void move_frame(GtkWindow* window, int x, int y) {
  auto found = x_window(window);
  if (!found) return;
  auto [display, xid] = *found;
  auto* screen = DefaultScreenOfDisplay(display);
  // The surface exists here, because x_window has already found it.
  const int scale = gdk_surface_get_scale_factor(gtk_native_get_surface(GTK_NATIVE(window)));
  const int width = gtk_widget_get_width(GTK_WIDGET(window)) * scale;
  const int height = gtk_widget_get_height(GTK_WIDGET(window)) * scale;
  XMoveWindow(display, xid, std::clamp(x, 0, std::max(0, WidthOfScreen(screen) - width)),
              std::clamp(y, 0, std::max(0, HeightOfScreen(screen) - height)));
  XFlush(display);
}

using Place = std::pair<int, int>;
// Key for a Place that the window owns until it is used. Setting the key again or clearing it
// deletes the old value.
constexpr const char* kWantedPlace = "ravu-wanted-place";
// Marks that the map handler is connected, so repeated requests do not connect it again.
constexpr const char* kPlaceWatch = "ravu-place-watch";

// Gives a window that just mapped the place asked for it before.
void place_on_map(GtkWidget* widget, gpointer) {
  auto* wanted = static_cast<Place*>(g_object_get_data(G_OBJECT(widget), kWantedPlace));
  if (wanted == nullptr) return;
  move_frame(GTK_WINDOW(widget), wanted->first, wanted->second);
  // Clearing the key deletes the Place, so it has to come after the last use of wanted. Later
  // maps, as after hiding and showing, then find nothing and leave the window where it is.
  g_object_set_data(G_OBJECT(widget), kWantedPlace, nullptr);
}

}  // namespace

namespace ravu::native {

// Brings a window to the front. The token is set before the window is presented, because that is
// when GTK uses it to show the display that the user asked for this.
void focus_window(WindowEntry& entry, std::optional<std::string> token) {
  if (token) gtk_window_set_startup_id(entry.window, token->c_str());
  if (entry.tray) {
    // A tray window takes this path so that it is placed under the pointer again before it is
    // presented.
    GtkShowWindow(entry.id);
    return;
  }
  gtk_widget_set_visible(GTK_WIDGET(entry.window), TRUE);
  gtk_window_unminimize(entry.window);
  gtk_window_present(entry.window);
}

void request_close(GtkWindow* window) {
  // As gtk_window_close, which ignores a window that was never realised.
  gboolean kept = FALSE;
  g_signal_emit_by_name(window, "close-request", &kept);
  // A handler that returns TRUE for the signal keeps the window open; otherwise it is closed at
  // once.
  if (!kept) close_window(window);
}

WindowEntry* active_or_first_window() {
  auto& state = host();
  if (!state.application) return nullptr;
  if (auto* active = gtk_application_get_active_window(state.application.get())) {
    // GTK's active window may have no entry, or one that is no longer in the table, so the entry
    // counts only if looking up its id gives the same one back.
    if (auto* entry = entry_of(active); entry != nullptr && find_window(entry->id) == entry) {
      return entry;
    }
  }
  return state.window_count > 0 ? state.windows[0].get() : nullptr;
}

}  // namespace ravu::native

// Closes without asking: the close-request handlers that can keep a window open are consulted only
// by GtkRequestWindowClose.
void GtkCloseWindow(int id) {
  if (auto* window = window_of(id)) close_window(window);
}

int GtkRequestWindowClose(int id) {
  if (auto* window = window_of(id)) request_close(window);
  // Looked up again after the request: 1 means no such window is left, which is also the answer
  // for an id that never existed, and 0 means it stayed open.
  return find_window(id) != nullptr ? 0 : 1;
}

void GtkSetWindowTitle(int id, const char* title) {
  if (auto* window = window_of(id); window != nullptr && title != nullptr) {
    gtk_window_set_title(window, title);
  }
}

void GtkSetWindowSize(int id, int width, int height) {
  auto* entry = find_window(id);
  if (entry == nullptr) return;
  // Remembers which sides have no size of their own. GTK takes -1 as unset and accepts nothing
  // lower, so a width of -5 is passed on as -1.
  entry->width_unset = width < 1;
  entry->height_unset = height < 1;
  gtk_window_set_default_size(entry->window, std::max(width, -1), std::max(height, -1));
}

// GTK 4 keeps the default size in step with resizing, so this follows the user's changes. The
// outputs are written for any known window, even when false says that a side is not set yet.
bool GtkGetWindowSize(int id, int* width, int* height) {
  auto* window = window_of(id);
  if (window == nullptr) return false;
  int w = 0, h = 0;
  gtk_window_get_default_size(window, &w, &h);
  if (width != nullptr) *width = w;
  if (height != nullptr) *height = h;
  return w >= 1 && h >= 1;
}

void GtkMinimizeWindow(int id) {
  if (auto* window = window_of(id)) gtk_window_minimize(window);
}
void GtkUnminimizeWindow(int id) {
  if (auto* window = window_of(id)) gtk_window_unminimize(window);
}
void GtkMaximizeWindow(int id) {
  if (auto* window = window_of(id)) gtk_window_maximize(window);
}
void GtkUnmaximizeWindow(int id) {
  if (auto* window = window_of(id)) gtk_window_unmaximize(window);
}

bool GtkWindowCanMinimize(int id) {
  auto* toplevel = toplevel_of(window_of(id));
  // Without a surface, or when the display does not say, minimising is taken to be possible.
  if (toplevel == nullptr) return true;
  return ravu::gtk::toplevel_can(toplevel, ravu::gtk::Capability::minimize).value_or(true);
}

bool GtkIsWindowMinimized(int id) {
  // GTK offers no minimised query on the window itself, so the state is read from its surface. A
  // window not yet realised counts as not minimised.
  auto* toplevel = toplevel_of(window_of(id));
  return toplevel != nullptr &&
         (gdk_toplevel_get_state(toplevel) & GDK_TOPLEVEL_STATE_MINIMIZED) != 0;
}

bool GtkIsWindowMaximized(int id) {
  auto* window = window_of(id);
  return window != nullptr && gtk_window_is_maximized(window);
}
bool GtkIsWindowFullscreen(int id) {
  auto* window = window_of(id);
  return window != nullptr && gtk_window_is_fullscreen(window);
}
bool GtkIsWindowDecorated(int id) {
  auto* window = window_of(id);
  return window != nullptr && gtk_window_get_decorated(window);
}
bool GtkIsWindowVisible(int id) {
  auto* window = window_of(id);
  return window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window));
}

void GtkSetWindowFullscreen(int id, bool on) {
  auto* window = window_of(id);
  if (window == nullptr) return;
  if (on) {
    gtk_window_fullscreen(window);
  } else {
    gtk_window_unfullscreen(window);
  }
}

void GtkSetWindowDecorations(int id, bool on) {
  auto* entry = find_window(id);
  if (entry == nullptr) return;
  gtk_window_set_decorated(entry->window, on);
  if (entry->native) {
    // The header bar is switched directly only when sync_native_bars returns false.
    if (!sync_native_bars(*entry) && entry->header_bar != nullptr) {
      gtk_widget_set_visible(GTK_WIDGET(entry->header_bar), on);
    }
  } else if (entry->start_side) {
    if (on) {
      // An empty box as title bar replaces the one GTK would draw, leaving the visible bar to the
      // overlay.
      auto* placeholder = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      gtk_widget_add_css_class(placeholder, "ravu-titlebar-placeholder");
      gtk_window_set_titlebar(entry->window, placeholder);
    } else {
      gtk_window_set_titlebar(entry->window, nullptr);
    }
    update_titlebar_visibility(*entry);
  }
}

void GtkSetWindowMinSize(int id, int width, int height) {
  if (auto* window = window_of(id)) gtk_widget_set_size_request(GTK_WIDGET(window), width, height);
}

void GtkSetWindowMaxSize(int id, int width, int height) {
  auto* entry = find_window(id);
  if (entry == nullptr) return;
  entry->max_width = width;
  entry->max_height = height;
  // GTK 4 has no maximum size of its own. The limits are only stored here, and the queued resize
  // makes the window go through layout again.
  gtk_widget_queue_resize(GTK_WIDGET(entry->window));
}

void GtkSetWindowParent(int id, int parent) {
  auto* window = window_of(id);
  auto* parent_window = window_of(parent);
  // Both windows must exist; an unknown parent leaves the present one in place and does not clear
  // it.
  if (window != nullptr && parent_window != nullptr) {
    gtk_window_set_transient_for(window, parent_window);
  }
}

void GtkSetMenuBarVisible(int id, bool on) {
  if (auto* window = window_of(id)) {
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), on);
  }
}

bool GtkIsMenuBarVisible(int id) {
  auto* window = window_of(id);
  return window != nullptr &&
         gtk_application_window_get_show_menubar(GTK_APPLICATION_WINDOW(window));
}

void GtkSetWindowTheme(int, int theme) {
  // The style manager is shared by the process, so the theme changes for all windows and the id is
  // not used. 1 forces light, 2 forces dark, and any other value follows the system.
  auto scheme = theme == 1   ? ADW_COLOR_SCHEME_FORCE_LIGHT
                : theme == 2 ? ADW_COLOR_SCHEME_FORCE_DARK
                             : ADW_COLOR_SCHEME_DEFAULT;
  adw_style_manager_set_color_scheme(adw_style_manager_get_default(), scheme);
}

void GtkShowWindow(int id) {
  auto* entry = find_window(id);
  if (entry == nullptr) return;
  emit_startup_timing(id, "first-native-show", "direct-show");
  // Placing comes before presenting, so the pop-up does not appear in one spot and then jump.
  if (entry->tray) place_tray_window(*entry);
  gtk_window_present(entry->window);
}

void GtkHideWindow(int id) {
  if (auto* window = window_of(id)) gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
}

void GtkSetWindowFocus(int id) {
  auto* entry = find_window(id);
  if (entry == nullptr) return;
  auto& state = host();
  std::optional<std::string> token;
  // The token is taken out of the shared state even if its deadline has passed, so it serves one
  // focus request at most and a stale one is dropped.
  if (auto pending = std::exchange(state.activation_token, std::nullopt);
      pending && std::chrono::steady_clock::now() <= pending->deadline) {
    token = std::move(pending->token);
  }
  focus_window(*entry, std::move(token));
}

void GtkConfigureTrayWindow(int id) {
  auto* entry = find_window(id);
  // Only native windows can become tray windows, and only once: a second pass would connect the
  // handlers below again.
  if (entry == nullptr || !entry->native || entry->tray) return;
  entry->tray = true;
  auto* window = entry->window;
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_resizable(window, FALSE);
  using ravu::gtk::Connection;
  entry->connections.push_back(
      Connection::connect(window, "notify::is-active", [](GtkWindow* window, GParamSpec*) {
        // Hides the pop-up as soon as it loses focus, as when the user clicks elsewhere.
        if (!gtk_window_is_active(window)) gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
      }));
  auto* keys = gtk_event_controller_key_new();
  // In the capture phase the window sees Escape before the widget that has the focus, which might
  // otherwise use the key itself.
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  entry->connections.push_back(Connection::connect(
      keys, "key-pressed",
      [window](GtkEventControllerKey*, guint key, guint, GdkModifierType) -> gboolean {
        if (key != GDK_KEY_Escape) return FALSE;
        gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
        return TRUE;
      }));
  // The window takes over the controller, which is why it is not released here.
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
}

void GtkToggleTrayWindow(int id) {
  auto* entry = find_window(id);
  if (entry == nullptr || !entry->tray) return;
  if (gtk_widget_get_visible(GTK_WIDGET(entry->window))) {
    gtk_widget_set_visible(GTK_WIDGET(entry->window), FALSE);
  } else {
    // Goes through focus_window to GtkShowWindow, so an activation token is used if there is one
    // and the pop-up is placed anew.
    GtkSetWindowFocus(id);
  }
}

void GtkSetWindowPosition(int id, int x, int y) {
  auto* window = window_of(id);
  if (window == nullptr) return;
  // A mapped window can be moved right away. For any other the wish is stored, and the last one
  // stored before the map wins.
  if (gtk_widget_get_mapped(GTK_WIDGET(window))) {
    move_frame(window, x, y);
    return;
  }
  // The window manager places a window as it maps it; the place asked for is given right after.
  g_object_set_data_full(G_OBJECT(window), kWantedPlace, new Place(x, y),
                         [](gpointer data) { delete static_cast<Place*>(data); });
  if (g_object_get_data(G_OBJECT(window), kPlaceWatch) != nullptr) return;
  g_object_set_data(G_OBJECT(window), kPlaceWatch, GINT_TO_POINTER(1));
  // Connected after the default handler, so the window is already mapped when place_on_map moves
  // it.
  g_signal_connect_after(window, "map", G_CALLBACK(place_on_map), nullptr);
}

bool GtkGetWindowPosition(int id, int* x, int* y) {
  auto* window = window_of(id);
  // An unmapped window has no place to report. The outputs stay untouched whenever the answer is
  // false.
  if (window == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return false;
  auto place = frame_place(window);
  if (!place) return false;
  if (x != nullptr) *x = place->first;
  if (y != nullptr) *y = place->second;
  return true;
}

void GtkCenterWindow(int id) {
  if (find_window(id) != nullptr) {
    platform::log::debug("ravu", "center: GTK 4 leaves window positions to the window manager");
  }
}

void GtkSetWindowAlwaysOnTop(int id, bool) {
  if (find_window(id) != nullptr) {
    platform::log::debug("ravu", "setAlwaysOnTop: GTK 4 has no way to keep a window on top");
  }
}

void GtkStartDragging(int id) {
  if (toplevel_of(window_of(id)) != nullptr) {
    g_message("[ravu] startDragging: requires active input event on GTK4/Wayland");
  }
}

// Gives the matrix from a widget's coordinates to those of another native, such as from inside a
// popover to its window. The output is written only on success, and both natives need a surface.
bool ravu_ui_window_transform(GtkWidget* widget, GtkNative* target, graphene_matrix_t* matrix) {
  if (widget == nullptr || target == nullptr || matrix == nullptr) return false;
  auto* native = gtk_widget_get_native(widget);
  if (native == nullptr) return false;
  auto* own_surface = gtk_native_get_surface(native);
  auto* target_surface = gtk_native_get_surface(target);
  if (own_surface == nullptr || target_surface == nullptr) return false;
  graphene_matrix_t to_native;
  if (!gtk_widget_compute_transform(widget, GTK_WIDGET(native), &to_native)) return false;
  double own_x = 0, own_y = 0, target_x = 0, target_y = 0;
  gtk_native_get_surface_transform(native, &own_x, &own_y);
  gtk_native_get_surface_transform(target, &target_x, &target_y);
  // Starts from where the widget's native sits in its own surface. If that is 5, 5, the popover's
  // surface is at 200, 100 in the target's, and the target sits at 20, 20 in its surface, the
  // shift is 205 - 20 = 185 and 105 - 20 = 85.
  double x = own_x, y = own_y;
  if (own_surface != target_surface &&
      !gdk_surface_translate_coordinates(own_surface, target_surface, &x, &y)) {
    return false;
  }
  graphene_matrix_t offset;
  graphene_point3d_t shift;
  graphene_point3d_init(&shift, static_cast<float>(x - target_x), static_cast<float>(y - target_y),
                        0);
  graphene_matrix_init_translate(&offset, &shift);
  // Graphene applies the first matrix first: widget to native, then the shift. The other order
  // would let a scale or rotation of the widget act on the shift too.
  graphene_matrix_multiply(&to_native, &offset, matrix);
  return true;
}

bool ravu_ui_window_bounds(GtkWidget* widget, GtkNative* target, graphene_rect_t* bounds) {
  graphene_matrix_t transform;
  // This check also covers a null widget, so its size may be read below.
  if (bounds == nullptr || !ravu_ui_window_transform(widget, target, &transform)) return false;
  graphene_rect_t own;
  graphene_rect_init(&own, 0, 0, static_cast<float>(gtk_widget_get_width(widget)),
                     static_cast<float>(gtk_widget_get_height(widget)));
  // For a rotated widget the result is the upright box around it, which is larger than the widget
  // itself.
  graphene_matrix_transform_bounds(&transform, &own, bounds);
  return true;
}
