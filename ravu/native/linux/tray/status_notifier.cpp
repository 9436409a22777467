/*
 * Publishes the process's tray icon on the session bus as a StatusNotifierItem with a dbusmenu
 * menu. Creation exports both objects, claims a bus name and watches for the
 * StatusNotifierWatcher; registration is sent once the name is held and the watcher is present, in
 * whichever order the two arrive. The exported setters change the one shared Tray state and, where
 * the tray is live, emit a signal, after which hosts read the new values through the property and
 * layout handlers. Clicks come back as D-Bus calls and leave through ravu_on_tray_event. Removal
 * tears everything down, and the bus callbacks compare their connection or name with the state to
 * ignore late arrivals.
 */
#include "ravu/native/linux/tray/status_notifier.hpp"

#include <format>
#include <optional>
#include <string>

#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include "ravu/native/linux/bridge/callbacks.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/tray/icon.hpp"
#include "ravu/native/linux/tray/menu_model.hpp"

namespace ravu::native::tray {
namespace {

constexpr const char* item_path = "/StatusNotifierItem";
constexpr const char* menu_path = "/MenuBar";
constexpr const char* item_interface = "org.kde.StatusNotifierItem";
constexpr const char* menu_interface = "com.canonical.dbusmenu";
constexpr const char* watcher_name = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls against this description, so the handlers can unpack arguments
// without testing their types. Signatures here must stay in step with what item_property builds.
constexpr const char* item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Id" type="s" access="read"/>
    <property name="Category" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewIcon"/>
    <signal name="NewTitle"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="NewToolTip"/>
  </interface>
</node>)xml";

// The argument types here must match the format strings in on_menu_method, both for unpacking
// parameters and for building replies.
constexpr const char* menu_xml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated"><arg name="revision" type="u"/><arg name="parent" type="i"/></signal>
    <signal name="ItemActivationRequested"><arg name="id" type="i"/><arg name="timestamp" type="u"/></signal>
  </interface>
</node>)xml";

// The one tray item of the process.
struct Tray {
  // True from a successful export of the item until removal, whether or not a watcher has accepted
  // it.
  bool active = false;
  gtk::Ref<GDBusConnection> bus;
  std::string bus_name;
  guint bus_name_id = 0;
  bool name_acquired = false;
  guint watcher_id = 0;
  bool watcher_available = false;
  // The registration call in flight, if there is one. Its identity also tells a reply whether it
  // belongs to the latest call.
  gtk::Ref<GCancellable> registration;
  guint item_registration = 0, menu_registration = 0;
  // Kept across removals.
  std::optional<std::string> item_id;
  // -1 derives the answer from the menu, true when it has entries; 0 and 1 are fixed answers set
  // by the application.
  int item_is_menu = -1;
  // Unlike the two fields above, these are cleared when the tray is removed.
  std::optional<std::string> title, tooltip, icon_name, icon_theme_path;
  // The finished a(iiay) array, built once per icon change and shared by later property reads.
  // When empty, the icon name and theme path are reported in its place.
  gtk::Variant pixmap;
  TrayMenu menu;
};

Tray& tray() {
  static Tray state;
  return state;
}

const char* or_none(const char* text) { return text != nullptr ? text : "(none)"; }
const char* or_unknown(const gtk::ErrorPtr& error) {
  return error && error->message != nullptr ? error->message : "unknown";
}
std::optional<std::string> copy_of(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

// Does nothing until the item is exported, which lets the tooltip setter run without a tray. The
// signals sent here carry no arguments: hosts read the property again.
void emit_item_signal(const char* name) {
  auto& state = tray();
  if (!state.bus || state.item_registration == 0) return;
  gtk::ErrorPtr error;
  if (!g_dbus_connection_emit_signal(state.bus.get(), nullptr, item_path, item_interface, name,
                                     nullptr, gtk::out(error))) {
    g_warning("[ravu] SNI: failed to emit signal %s: %s", name, or_unknown(error));
  }
}

// Replaces all three icon fields together, so no part of the former icon remains.
// "/opt/app/logo.png" gives the theme path "/opt/app" and the name "logo"; "/logo.png" keeps "/"
// as its path. A null or empty path falls back to a generic icon name.
void set_icon_from_path(const char* path) {
  auto& state = tray();
  state.icon_name.reset();
  state.icon_theme_path.reset();
  state.pixmap.reset();
  if (path == nullptr || *path == '\0') {
    state.icon_name = "application-default";
    return;
  }
  std::string whole(path);
  auto slash = whole.rfind('/');
  std::string base = slash == std::string::npos ? whole : whole.substr(slash + 1);
  if (slash != std::string::npos) state.icon_theme_path = whole.substr(0, slash == 0 ? 1 : slash);
  // The test on the position keeps a name such as ".logo" whole, where cutting at the dot would
  // leave nothing.
  if (auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
  state.icon_name = base;
  // Name and theme path are already set at this point, so a file that cannot be decoded still
  // leaves hosts something to look up.
  auto decoded = decode_icon(whole);
  if (!decoded) {
    g_warning("[ravu] SNI: failed to load tray icon pixmap '%s': %s", path,
              decoded.error().empty() ? "unknown" : decoded.error().c_str());
    return;
  }
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  for (const auto& pixmap : *decoded) {
    auto* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.bytes.data(), pixmap.bytes.size(), 1);
    g_variant_builder_add(&pixmaps, "(ii@ay)", pixmap.width, pixmap.height, bytes);
  }
  // The builder returns a floating reference; sinking it gives the state a reference of its own,
  // which outlasts the replies that use the array.
  state.pixmap.reset(g_variant_ref_sink(g_variant_builder_end(&pixmaps)));
}

// The cancelled call still runs its callback later. Having dropped the cancellable here, that
// callback no longer matches the state and leaves it alone.
void cancel_registration() {
  auto& state = tray();
  if (state.registration) g_cancellable_cancel(state.registration.get());
  state.registration.reset();
}

// Cancels a call still in flight before sending a new one, so at most one registration is current.
// Callers make sure that the name is held and the watcher present.
void register_with_watcher() {
  auto& state = tray();
  cancel_registration();
  state.registration = gtk::Ref<GCancellable>::adopt(g_cancellable_new());
  // An extra reference for the callback. Keeping the object alive until then also means that a
  // newer cancellable cannot reuse its address and be mistaken for it.
  auto* held = G_CANCELLABLE(g_object_ref(state.registration.get()));
  g_dbus_connection_call(
      state.bus.get(), watcher_name, "/StatusNotifierWatcher", watcher_name,
      "RegisterStatusNotifierItem", g_variant_new("(s)", state.bus_name.c_str()), nullptr,
      G_DBUS_CALL_FLAGS_NONE, -1, held,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // Takes over the extra reference and releases it when the callback ends, on success and
        // failure alike.
        auto call = gtk::Ref<GCancellable>::adopt(static_cast<GCancellable*>(data));
        gtk::ErrorPtr error;
        gtk::Variant reply(
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, gtk::out(error)));
        auto& state = tray();
        bool current = state.registration.get() == call.get();
        if (reply) {
          if (state.active && current)
            g_message("[ravu] SNI: registered with StatusNotifierWatcher");
        } else if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
          // Reached for real failures; cancellation is our own doing and passes silently.
          g_warning(
              "[ravu] SNI: failed to register with StatusNotifierWatcher: %s (is a SNI host "
              "running? On GNOME, install the AppIndicator extension)",
              or_unknown(error));
        }
        // A late reply to a replaced call must not clear the cancellable of its successor.
        if (current) state.registration.reset();
      },
      held);
}

void tray_event(const char* name, const char* payload) { ravu_on_tray_event(name, payload); }

// Returns either a floating variant or a full reference, both of which GDBus takes over. Unset
// fields have defaults, so a host can read the item before the application has set everything.
GVariant* item_property(const char* property) {
  auto& state = tray();
  std::string_view name(property);
  bool has_pixmap = static_cast<bool>(state.pixmap);
  if (name == "Id")
    return g_variant_new_string(state.item_id ? state.item_id->c_str() : "ravu-app");
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Status") return g_variant_new_string(state.active ? "Active" : "Passive");
  if (name == "Title") return g_variant_new_string(state.title ? state.title->c_str() : "Ravu");
  if (name == "IconName") {
    // With pixmaps at hand, name and theme path are reported empty, which leaves the pixmaps as
    // the one icon on offer.
    if (has_pixmap) return g_variant_new_string("");
    return g_variant_new_string(state.icon_name ? state.icon_name->c_str() : "application-default");
  }
  if (name == "IconThemePath") {
    if (has_pixmap || !state.icon_theme_path) return g_variant_new_string("");
    return g_variant_new_string(state.icon_theme_path->c_str());
  }
  if (name == "IconPixmap") {
    // The reply consumes a reference; without this extra one the stored array would be freed after
    // the first read.
    if (has_pixmap) return g_variant_ref(state.pixmap.get());
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
  }
  if (name == "ToolTip") {
    // The tooltip text travels in the third field; the icon name, the pixmaps and the last text
    // stay empty.
    return g_variant_new("(s@a(iiay)ss)", "",
                         g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                         state.tooltip ? state.tooltip->c_str() : "", "");
  }
  if (name == "Menu") return g_variant_new_object_path(menu_path);
  if (name == "ItemIsMenu") {
    if (state.item_is_menu < 0) return g_variant_new_boolean(!state.menu.entries().empty());
    return g_variant_new_boolean(state.item_is_menu != 0);
  }
  return nullptr;
}

// Passes the click on as a tray event before answering the call. The pointer coordinates are not
// forwarded, and Scroll is answered without an event.
void on_item_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant*, GDBusMethodInvocation* invocation, gpointer) {
  std::string_view name(method);
  if (name == "Activate") {
    tray_event("activate", "");
  } else if (name == "SecondaryActivate") {
    tray_event("secondary_activate", "");
  } else if (name == "ContextMenu") {
    tray_event("context_menu", "");
  } else if (name != "Scroll") {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "Unknown method");
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_item_property(GDBusConnection*, const char*, const char*, const char*,
                           const char* property, GError**, gpointer) {
  return item_property(property);
}

// Whether the click on the entry became a tray event.
bool menu_click(std::int32_t id, std::string_view event) {
  // Other event kinds are refused here, as are unknown ids and entries that open a submenu.
  if (event != "clicked") return false;
  const auto* entry = tray().menu.find(id);
  if (entry == nullptr || entry->has_children) return false;
  // A copy, because the event handler may set a new menu, which would destroy the entry while its
  // id is still in use. An item without an application id sends an empty payload.
  std::string app_id = entry->app_id;
  tray_event("menu_item_clicked", app_id.c_str());
  return true;
}

void on_menu_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                    GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  auto& state = tray();
  std::string_view name(method);
  if (name == "GetLayout") {
    std::int32_t parent = 0, depth = 0;
    // The list of wanted property names is skipped; the layout carries all properties of its
    // entries.
    g_variant_get(parameters, "(ii@as)", &parent, &depth, nullptr);
    auto* layout = state.menu.layout(parent, depth);
    if (layout == nullptr) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.InvalidArgs", "Unknown menu item");
      return;
    }
    // The revision goes out with the layout so that a host can match it with the LayoutUpdated
    // signal. The @ format hands the floating layout over to the reply.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", state.menu.revision(), layout));
  } else if (name == "GetGroupProperties") {
    g_dbus_method_invocation_return_value(
        invocation,
        g_variant_new("(@a(ia{sv}))", g_variant_new_array(G_VARIANT_TYPE("(ia{sv})"), nullptr, 0)));
  } else if (name == "GetProperty") {
    std::int32_t id = 0;
    const char* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    // Label and enabled can be read singly. The root has no entry, so id 0 ends in the error
    // below.
    const auto* entry = state.menu.find(id);
    GVariant* value = nullptr;
    if (entry != nullptr && std::string_view(property) == "label") {
      value = g_variant_new_string(entry->label.c_str());
    } else if (entry != nullptr && std::string_view(property) == "enabled") {
      value = g_variant_new_boolean(entry->enabled);
    }
    if (value == nullptr) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "com.canonical.dbusmenu.Error.UnknownProperty", "Property not found");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
  } else if (name == "Event") {
    std::int32_t id = 0;
    const char* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    // The result is ignored: the call is answered as done even when the event led to nothing.
    menu_click(id, event);
    g_dbus_method_invocation_return_value(invocation, nullptr);
  } else if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    GVariantBuilder errors;
    g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
    std::int32_t id = 0;
    const char* event = nullptr;
    // The ids and texts are borrowed from the parameters, so nothing is freed per round. Each
    // event looks its entry up afresh, which keeps the loop sound if a handler replaces the menu
    // between two clicks.
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, nullptr, nullptr)) {
      if (!menu_click(id, event)) g_variant_builder_add(&errors, "i", id);
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
  } else if (name == "AboutToShow") {
    // No update is needed before showing, since menu changes are announced by LayoutUpdated when
    // they happen.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                  g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_dbus_error(
        invocation, "org.freedesktop.DBus.Error.UnknownMethod", "Unknown method");
  }
}

GVariant* on_menu_property(GDBusConnection*, const char*, const char*, const char*,
                           const char* property, GError**, gpointer) {
  std::string_view name(property);
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  return nullptr;
}

// Registers the interface of the XML at the path; 0 after logging a failure with the prefix.
guint export_object(const char* xml, const char* path, const GDBusInterfaceVTable* table,
                    const char* prefix) {
  gtk::ErrorPtr error;
  auto* info = g_dbus_node_info_new_for_xml(xml, gtk::out(error));
  if (info == nullptr) {
    g_warning("[ravu] %s: failed to parse introspection XML: %s", prefix, or_unknown(error));
    return 0;
  }
  // Registers the first interface of the description, so each XML text must hold the one meant for
  // the path.
  auto id = g_dbus_connection_register_object(tray().bus.get(), path, info->interfaces[0], table,
                                              nullptr, nullptr, gtk::out(error));
  // The registration keeps its own reference to the interface description, so the parsed tree can
  // go whether or not it succeeded.
  g_dbus_node_info_unref(info);
  if (id == 0) {
    g_warning("[ravu] %s: failed to register D-Bus object: %s", prefix, or_unknown(error));
  }
  return id;
}

// Copes with a half-built tray, since every id is tested before its release, and with being called
// twice. The flags fall first, so that a callback arriving later finds the tray inactive. The
// application's item id and menu flag are left as they are.
void clear_tray_resources() {
  auto& state = tray();
  state.active = false;
  state.name_acquired = false;
  state.watcher_available = false;
  cancel_registration();
  if (state.watcher_id != 0) g_bus_unwatch_name(state.watcher_id);
  state.watcher_id = 0;
  if (state.bus && state.menu_registration != 0) {
    g_dbus_connection_unregister_object(state.bus.get(), state.menu_registration);
  }
  if (state.bus && state.item_registration != 0) {
    g_dbus_connection_unregister_object(state.bus.get(), state.item_registration);
  }
  state.menu_registration = state.item_registration = 0;
  if (state.bus_name_id != 0) g_bus_unown_name(state.bus_name_id);
  state.bus_name_id = 0;
  // Dropped after the objects are unregistered, which needs the connection.
  state.bus.reset();
  state.bus_name.clear();
  state.menu.reset();
  state.tooltip.reset();
  state.icon_name.reset();
  state.icon_theme_path.reset();
  state.pixmap.reset();
  state.title.reset();
}

}  // namespace
}  // namespace ravu::native::tray

using namespace ravu::native::tray;
namespace gtk = ravu::gtk;

// Creates the tray, or updates the one that exists: then a null argument leaves its part
// unchanged, and the title keeps the text of the first call.
void GtkCreateTrayIcon(const char* tooltip, const char* icon_path) {
  auto& state = tray();
  if (state.active) {
    if (tooltip != nullptr) {
      state.tooltip = tooltip;
      emit_item_signal("NewToolTip");
    }
    if (icon_path != nullptr) {
      set_icon_from_path(icon_path);
      emit_item_signal("NewIcon");
    }
    return;
  }
  gtk::ErrorPtr error;
  // Waits for the connection, so the caller is blocked until the bus answers or fails. The result
  // is a reference of our own.
  auto bus = gtk::Ref<GDBusConnection>::adopt(
      g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, gtk::out(error)));
  if (!bus) {
    g_warning("[ravu] SNI: failed to connect to session bus: %s", or_unknown(error));
    return;
  }
  state.bus = std::move(bus);
  state.tooltip = copy_of(tooltip);
  // Fixed until removal; later tooltip changes do not touch it.
  state.title = tooltip != nullptr ? std::string(tooltip) : std::string("Ravu");
  set_icon_from_path(icon_path);
  static const GDBusInterfaceVTable item_table{on_item_method, on_item_property, nullptr, {}};
  static const GDBusInterfaceVTable menu_table{on_menu_method, on_menu_property, nullptr, {}};
  // Both objects are exported before the name is requested, so that a host that sees the name
  // finds them in place.
  state.item_registration = export_object(item_xml, item_path, &item_table, "SNI");
  if (state.item_registration == 0) {
    clear_tray_resources();
    return;
  }
  // A failure here is not fatal: the icon works without its menu object, and the id of 0 keeps
  // GtkSetTrayMenu from signalling.
  state.menu_registration = export_object(menu_xml, menu_path, &menu_table, "dbusmenu");
  // The process id keeps names of different programs apart: process 4321 asks for
  // "org.kde.StatusNotifierItem-4321-1".
  state.bus_name = std::format("org.kde.StatusNotifierItem-{}-1", ::getpid());
  // Must precede the two requests below, because their callbacks do not register an inactive tray.
  state.active = true;
  state.bus_name_id = g_bus_own_name_on_connection(
      state.bus.get(), state.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection* connection, const char* name, gpointer) {
        auto& state = tray();
        // A callback of an earlier tray may still arrive after removal or a new creation; it must
        // not mark the present one as ready.
        if (!state.active || connection != state.bus.get() || state.bus_name != name) return;
        state.name_acquired = true;
        // If the watcher is not there yet, its own callback below does the registering.
        if (state.watcher_available) register_with_watcher();
      },
      [](GDBusConnection*, const char* name, gpointer) {
        auto& state = tray();
        // A null name is compared as an empty text. After removal the stored name is empty, so a
        // late loss of the old name is ignored.
        if (state.bus_name != (name != nullptr ? name : "")) return;
        state.name_acquired = false;
        cancel_registration();
      },
      nullptr, nullptr);
  state.watcher_id = g_bus_watch_name_on_connection(
      state.bus.get(), watcher_name, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection* connection, const char*, const char*, gpointer) {
        auto& state = tray();
        if (connection != state.bus.get()) return;
        // Runs again when a watcher restarts, and since the new one knows nothing of the item, it
        // is registered anew.
        state.watcher_available = true;
        if (state.active && state.name_acquired) register_with_watcher();
      },
      [](GDBusConnection* connection, const char*, gpointer) {
        auto& state = tray();
        if (connection != state.bus.get()) return;
        // Also reported at the start when no watcher is running; the item then stays exported and
        // waits for one.
        state.watcher_available = false;
        cancel_registration();
      },
      nullptr, nullptr);
  g_message("[ravu] SNI: tray icon created (tooltip='%s', icon='%s')", or_none(tooltip),
            or_none(icon_path));
}

// Needs a live tray, and the menu is lost on removal, so it has to be sent again after each
// creation.
void GtkSetTrayMenu(const char* menu) {
  auto& state = tray();
  if (!state.bus || !state.active) {
    g_message("[ravu] SNI: tray menu update ignored -- tray not active");
    return;
  }
  if (menu == nullptr) {
    g_warning("[ravu] SNI: tray menu JSON is null");
    return;
  }
  // A refused text keeps the old menu and its revision, and hosts are told nothing.
  if (!state.menu.replace(menu)) return;
  // Raised before the signal, so that the number announced is the one GetLayout will return. The
  // first menu after creation has revision 2.
  state.menu.bump_revision();
  if (state.menu_registration != 0) {
    gtk::ErrorPtr error;
    if (!g_dbus_connection_emit_signal(
            state.bus.get(), nullptr, menu_path, menu_interface, "LayoutUpdated",
            g_variant_new("(ui)", state.menu.revision(), 0), gtk::out(error))) {
      g_warning("[ravu] dbusmenu: failed to emit LayoutUpdated: %s", or_unknown(error));
    }
  }
  g_message("[ravu] SNI: tray menu updated with %zu items (revision %u)",
            state.menu.entries().size(), state.menu.revision());
}

// Null clears the tooltip. A text set without a tray is stored but then overwritten by the
// argument of GtkCreateTrayIcon.
void GtkSetTrayTooltip(const char* tooltip) {
  auto& state = tray();
  state.tooltip = copy_of(tooltip);
  emit_item_signal("NewToolTip");
}

// Without a tray the call is dropped; with one, a null path brings the generic icon, unlike in
// GtkCreateTrayIcon, where null keeps the current one.
void GtkSetTrayIcon(const char* icon_path) {
  if (!tray().active) return;
  set_icon_from_path(icon_path);
  emit_item_signal("NewIcon");
}

// Null or empty returns to the default id. No signal is sent, so a host sees the change when it
// next reads the property; setting it before creation is the sure order.
void GtkSetTrayId(const char* id) {
  auto& state = tray();
  if (id == nullptr || *id == '\0') {
    state.item_id.reset();
  } else {
    state.item_id = id;
  }
}

void GtkSetTrayItemIsMenu(int item_is_menu) {
  // Folds the argument to three values: -5 becomes -1, and 7 becomes 1.
  tray().item_is_menu = item_is_menu < 0 ? -1 : (item_is_menu != 0 ? 1 : 0);
}

void GtkRemoveTrayIcon() {
  clear_tray_resources();
  g_message("[ravu] SNI: tray icon removed");
}

bool GtkHasTrayIcon() { return tray().active; }

bool GtkIsDarkMode() {
  // There are no default settings without a display, and the answer is then light.
  auto* settings = gtk_settings_get_default();
  if (settings == nullptr) return false;
  // A gboolean, not a bool: g_object_get writes a whole int through the pointer.
  gboolean dark = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark != FALSE;
}
