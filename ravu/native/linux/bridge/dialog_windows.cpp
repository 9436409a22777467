// The windows of dialog programs that a window starts (a file chooser, a question) belong to that
// window as its own modal dialogs would: the window manager keeps them in front of it, places them
// over it and gives them the keyboard; the window's keys and clicks wait for them; and they go
// when the window goes. Another program's window is reached through X11 only.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/x11/gdkx.h>

#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/bridge/windows.hpp"
#include "ravu/native/linux/nodes/input.hpp"

using namespace ravu::native;

namespace {

constexpr unsigned kLookEveryMs = 50;
constexpr auto kLookFor = std::chrono::minutes(1);
// How long keys typed after a dialog program started wait for its window; a window that takes
// longer, or is never found, leaves them to the window they were typed in.
constexpr unsigned kKeysWaitMs = 2000;

// The X window of a GTK window; nothing before it is realised or off X11.
std::optional<Window> xid_of(GtkWindow* window) {
  auto* surface = gtk_native_get_surface(GTK_NATIVE(window));
  if (surface == nullptr || !GDK_IS_X11_SURFACE(surface)) return std::nullopt;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return gdk_x11_surface_get_xid(surface);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// One property of 32-bit items, or nothing when the window lacks it.
std::vector<unsigned long> property(Display* display, Window window, const char* name, Atom type) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> items;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type,
                         &actual, &format, &count, &after, &data) == Success &&
      data != nullptr && format == 32) {
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

bool window_manager_runs(Display* display) {
  return !property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW)
              .empty();
}

// The top-level windows on screen: those the window manager manages, or without one the mapped
// children of the root.
std::vector<Window> top_levels(Display* display) {
  const auto root = DefaultRootWindow(display);
  if (window_manager_runs(display)) {
    auto managed = property(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
    return {managed.begin(), managed.end()};
  }
  std::vector<Window> shown;
  Window root_return = None, parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, root, &root_return, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes;
      if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
          attributes.map_state == IsViewable) {
        shown.push_back(children[i]);
      }
    }
  }
  if (children != nullptr) XFree(children);
  return shown;
}

std::optional<Window> window_of_process(Display* display, int pid) {
  for (auto window : top_levels(display)) {
    auto owner = property(display, window, "_NET_WM_PID", XA_CARDINAL);
    if (!owner.empty() && owner.front() == static_cast<unsigned long>(pid)) return window;
  }
  return std::nullopt;
}

// Moves the dialog to the middle of its owner, as the window manager places a dialog that was
// transient from the start; the dialog was placed before it could be made one.
void center_over(Display* display, Window owner, Window dialog) {
  XWindowAttributes over, placed;
  Window child = None;
  int x = 0, y = 0;
  if (XGetWindowAttributes(display, owner, &over) == 0 ||
      XGetWindowAttributes(display, dialog, &placed) == 0 ||
      XTranslateCoordinates(display, owner, DefaultRootWindow(display), 0, 0, &x, &y, &child) ==
          0) {
    return;
  }
  XMoveWindow(display, dialog, std::max(0, x + (over.width - placed.width) / 2),
              std::max(0, y + (over.height - placed.height) / 2));
}

// Makes `dialog` a dialog of `owner` and hands it the keyboard: through the window manager when
// one runs (as a pager asks, which no focus-stealing rule holds back), else directly. It is not
// marked modal there: a window manager may hold a modal dialog over every window that its owner
// stands on as well, and hand it the keyboard of the window the owner belongs to (the main window
// under a compose window). The owner's own input is held here instead (see
// `hold_input_for_dialogs`).
void adopt(Display* display, Window owner, Window dialog) {
  XSetTransientForHint(display, dialog, owner);
  center_over(display, owner, dialog);
  if (window_manager_runs(display)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = dialog;
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;
    event.xclient.data.l[1] = CurrentTime;
    event.xclient.data.l[2] = static_cast<long>(owner);
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
  } else {
    XRaiseWindow(display, dialog);
    XSetInputFocus(display, dialog, RevertToParent, CurrentTime);
  }
  XFlush(display);
}

// The dialog program's window is on screen. The keys typed before it came were meant for it, but
// they cannot follow it: another program's toolkit drops key events that it did not get from the
// server itself. So they go nowhere, neither to it nor to the window under it.
void came(WindowEntry& entry, int pid) {
  entry.dialog_programs.shown(pid);
  if (entry.dialog_programs.newest_shown()) entry.keys_before_dialog.clear();
}

// The keys typed while a dialog program was coming whose window never came go to the window they
// were typed in, in order, as if they came now. Only presses were kept: their releases went on as
// they came, so a press given back comes without one.
void give_back_keys(WindowEntry& entry) {
  auto keys = std::exchange(entry.keys_before_dialog, {});
  for (auto& key : keys) {
    auto* surface = gdk_event_get_surface(key.get());
    if (surface == nullptr || gdk_surface_is_destroyed(surface)) continue;
    entry.key_after_dialog = key.get();
    gboolean handled = false;
    g_signal_emit_by_name(surface, "event", key.get(), &handled);
    entry.key_after_dialog = nullptr;
  }
}

// The window of the dialog program is not awaited any more (it is late, or cannot be found): the
// keys kept for it go to the window they were typed in, and the keys after them go straight
// there, unless a newer program's window is still awaited.
void not_coming(WindowEntry& entry, int pid) {
  entry.dialog_programs.unseen(pid);
  if (!entry.dialog_programs.newest_awaited()) give_back_keys(entry);
}

// One look for the process's window; false once the watch is over.
bool look(int id, int pid, std::chrono::steady_clock::time_point until) {
  auto* entry = find_window(id);
  if (entry == nullptr) return false;
  auto owner = xid_of(entry->window);
  if (!owner || ::kill(pid, 0) != 0 || std::chrono::steady_clock::now() > until) {
    not_coming(*entry, pid);
    return false;
  }
  auto* gdk_display = gtk_widget_get_display(GTK_WIDGET(entry->window));
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  auto* display = gdk_x11_display_get_xdisplay(gdk_display);
  // The other program's window may go at any moment; what fails then is of no matter.
  gdk_x11_display_error_trap_push(gdk_display);
  auto dialog = window_of_process(display, pid);
  if (dialog) adopt(display, *owner, *dialog);
  gdk_x11_display_error_trap_pop_ignored(gdk_display);
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (dialog) came(*entry, pid);
  return !dialog;
}

// Looks for the window of the dialog program, and makes it the window's dialog when it comes.
void watch_for(WindowEntry& entry, int pid) {
  const auto until = std::chrono::steady_clock::now() + kLookFor;
  entry.dialog_watch = ravu::gtk::Source::timeout(
      kLookEveryMs, [id = entry.id, pid, until] { return look(id, pid, until); });
}

// Gives the window's newest dialog program the keyboard again, when one stands; false when none.
bool back_to_dialog(int id) {
  auto* held = find_window(id);
  if (held == nullptr || !held->dialog_programs.open()) return false;
  watch_for(*held, held->dialog_programs.newest());
  return true;
}

// Whether a pointer or touch event is one that acts in a window: a press, its release, a scroll
// or a touch; hovering does nothing there and goes on.
bool acts(GdkEvent* event) {
  switch (gdk_event_get_event_type(event)) {
    case GDK_BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
    case GDK_TOUCHPAD_SWIPE:
    case GDK_TOUCHPAD_PINCH:
    case GDK_TOUCHPAD_HOLD: return true;
    default: return false;
  }
}

// Whether the press lands on one of the window's ways out: its own close button, or the control
// that its Escape presses (a Cancel). They still work while a dialog program stands, for the
// person who gives up on the window: it closes, and the dialog goes with it.
bool on_way_out(GtkWindow* window, GdkEvent* press) {
  double x = 0, y = 0, left = 0, top = 0;
  if (!gdk_event_get_position(press, &x, &y)) return false;
  gtk_native_get_surface_transform(GTK_NATIVE(window), &left, &top);
  static const auto escape = nodes::accelerator_label("escape", true);
  for (auto* widget = gtk_widget_pick(GTK_WIDGET(window), x - left, y - top, GTK_PICK_DEFAULT);
       widget != nullptr; widget = gtk_widget_get_parent(widget)) {
    if (GTK_IS_ACTIONABLE(widget) &&
        g_strcmp0(gtk_actionable_get_action_name(GTK_ACTIONABLE(widget)), "window.close") == 0) {
      return true;
    }
    const auto* keys =
        static_cast<const char*>(g_object_get_data(G_OBJECT(widget), nodes::kKeyShortcutsKey));
    if (escape && keys != nullptr && *escape == keys) return true;
  }
  return false;
}

// While a dialog program of the window stands, what the person does in the window they went back
// to does nothing there, as under a modal dialog of its own: a key, a click or a touch only brings
// the dialog forward with the keyboard. Keys typed on before the dialog's window came are kept
// (see `came`). The window's ways out still act (see `on_way_out`). The program's other windows
// are not held.
void hold_input_for_dialogs(WindowEntry& entry) {
  if (entry.dialog_keys != nullptr) return;
  auto* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  entry.dialog_keys = keys;
  entry.connections.push_back(ravu::gtk::Connection::connect(
      keys, "key-pressed",
      [id = entry.id](GtkEventControllerKey* controller, guint, guint,
                      GdkModifierType) -> gboolean {
        auto* held = find_window(id);
        if (held == nullptr || !held->dialog_programs.open()) return false;
        auto* key = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
        if (key != nullptr && key == held->key_after_dialog) return false;
        // Typed while the dialog is on its way: kept until it comes, or for the window if it
        // does not come in time; with no dialog window found, keys act in the window.
        if (held->dialog_programs.newest_awaited()) {
          if (key != nullptr) held->keys_before_dialog.emplace_back(gdk_event_ref(key));
          return true;
        }
        return held->dialog_programs.newest_shown() && back_to_dialog(id);
      }));
  gtk_widget_add_controller(GTK_WIDGET(entry.window), keys);
  auto* pointer = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(pointer, GTK_PHASE_CAPTURE);
  entry.connections.push_back(ravu::gtk::Connection::connect(
      pointer, "event", [id = entry.id](GtkEventControllerLegacy*, GdkEvent* event) -> gboolean {
        if (!acts(event)) return false;
        auto* held = find_window(id);
        if (held == nullptr || !held->dialog_programs.open()) return false;
        const auto type = gdk_event_get_event_type(event);
        if (type == GDK_BUTTON_PRESS) {
          held->way_out_pressed = on_way_out(held->window, event);
          if (held->way_out_pressed) return false;
        }
        if (type == GDK_BUTTON_RELEASE && std::exchange(held->way_out_pressed, false)) return false;
        if (type == GDK_BUTTON_PRESS || type == GDK_TOUCH_BEGIN) return back_to_dialog(id);
        return true;
      }));
  gtk_widget_add_controller(GTK_WIDGET(entry.window), pointer);
}

}  // namespace

DialogPrograms::~DialogPrograms() {
  for (const auto& open : children_) open.child->end();
}

void GtkAdoptChildWindow(int id, std::shared_ptr<ravu::process::Child> child) {
  auto* entry = find_window(id);
  if (entry == nullptr || child == nullptr || child->pid() <= 0) return;
  const int pid = child->pid();
  entry->dialog_programs.hold(std::move(child));
  hold_input_for_dialogs(*entry);
  // Off X11 the dialog's window cannot be looked for, and is taken to be there from the start.
  if (xid_of(entry->window)) {
    watch_for(*entry, pid);
    entry->dialog_wait = ravu::gtk::Source::timeout(kKeysWaitMs, [id, pid] {
      if (auto* waited = find_window(id)) not_coming(*waited, pid);
    });
  } else {
    entry->dialog_programs.shown(pid);
  }
}

void GtkReleaseChildWindow(int id, int pid) {
  auto* entry = find_window(id);
  if (entry == nullptr) return;
  const bool came = entry->dialog_programs.release(pid);
  if (!came && !entry->dialog_programs.open()) give_back_keys(*entry);
}
