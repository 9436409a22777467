/*
 * Runs the tray icon against a real session bus, with the test playing both desktop roles on
 * connections of their own. Watcher receives the item's registration, and Panel reads its
 * properties, fetches its menu and sends clicks. The item, the watcher and the panel's callbacks
 * all run on the test's thread, so each step that depends on the bus has to turn the main loop
 * with wait_until or pump. Clicks travel from Panel over D-Bus to the item and end as "tray" calls
 * recorded by the framework fake, which the test compares in order.
 */
#include "ravu/native/linux/tray/status_notifier.hpp"

#include <format>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/native/linux/gtk/object.hpp"
#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"

namespace ravu::native::testing {
namespace {

// GDBus checks incoming calls against this description, so the handler below sees a single method
// with exactly one string argument.
constexpr const char* watcher_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  </interface>
</node>)xml";

// Each call opens a new connection with its own unique bus name, so the item sees the watcher and
// the panel as separate peers. The message-bus flag makes GDBus do the initial Hello exchange,
// without which the bus gives the connection no name. A failure throws, which ends the test that
// asked for it.
gtk::Ref<GDBusConnection> private_connection() {
  ensure_display();
  gtk::ErrorPtr error;
  auto connection = gtk::Ref<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
      session_bus_address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, gtk::out(error)));
  if (!connection) throw std::runtime_error(gtk::message_of(error));
  return connection;
}

// The desktop's StatusNotifierWatcher, as small as a tray host's: it writes down the items that
// register with it and can go away and come back as a restarted panel does.
class Watcher {
 public:
  Watcher() : connection_(private_connection()) {
    auto* info = g_dbus_node_info_new_for_xml(watcher_xml, nullptr);
    static const GDBusInterfaceVTable table{
        [](GDBusConnection*, const char*, const char*, const char*, const char*,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
          // "&s" borrows the string from `parameters`, which lives only for this call;
          // emplace_back makes the copy that is kept.
          const char* service = nullptr;
          g_variant_get(parameters, "(&s)", &service);
          static_cast<Watcher*>(data)->registered.emplace_back(service);
          // A null value answers with an empty tuple. The method has no results, but the caller
          // still needs a reply to complete its call.
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr,
        nullptr,
        {}};
    object_ =
        g_dbus_connection_register_object(connection_.get(), "/StatusNotifierWatcher",
                                          info->interfaces[0], &table, this, nullptr, nullptr);
    // The registration keeps its own reference to the interface description, so the parsed tree
    // can go now.
    g_dbus_node_info_unref(info);
    // The name is taken last, so that whoever sees it appear finds the object already in place.
    own();
  }
  ~Watcher() {
    // name_ is 0 after vanish(), which keeps the name from being released twice. The method
    // handler holds a bare pointer to this object, so the object is unregistered before the
    // members go.
    if (name_ != 0) g_bus_unown_name(name_);
    g_dbus_connection_unregister_object(connection_.get(), object_);
  }
  // Calls to own() and vanish() must alternate: name_ holds one owner id, and a second own() would
  // lose the first.
  void own() {
    name_ = g_bus_own_name_on_connection(connection_.get(), "org.kde.StatusNotifierWatcher",
                                         G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                         nullptr);
  }
  void vanish() {
    g_bus_unown_name(name_);
    name_ = 0;
  }

  // Service names in order of arrival, one for each registration, repeats included. The tests
  // count them to see the item register again.
  std::vector<std::string> registered;

 private:
  gtk::Ref<GDBusConnection> connection_;
  guint object_ = 0, name_ = 0;
};

// A panel's side of the item: calls that wait for their answer while the main loop turns, since
// the item answers on this thread.
class Panel {
 public:
  Panel() : connection_(private_connection()) {
    // The null sender matches the signal from any connection, so the panel can subscribe before
    // the item exists. The handler is given `this`, so it fills `layouts` whenever the main loop
    // turns.
    g_dbus_connection_signal_subscribe(
        connection_.get(), nullptr, "com.canonical.dbusmenu", "LayoutUpdated", "/MenuBar", nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* values,
           gpointer data) {
          std::uint32_t revision = 0;
          std::int32_t parent = 0;
          g_variant_get(values, "(ui)", &revision, &parent);
          static_cast<Panel*>(data)->layouts.push_back(revision);
        },
        this, nullptr);
  }

  // The reply, or the D-Bus error's name and message.
  std::expected<gtk::Variant, std::string> call(const char* path, const char* interface,
                                                const char* method, GVariant* parameters) {
    struct Waiting {
      bool done = false;
      gtk::Variant reply;
      gtk::ErrorPtr error;
    } waiting;
    // After 5000 ms without an answer GDBus ends the call with an error, so a silent item gives a
    // failed reply that goes through the same callback.
    g_dbus_connection_call(
        connection_.get(), item_name().c_str(), path, interface, method, parameters, nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto& waiting = *static_cast<Waiting*>(data);
          waiting.reply.reset(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result,
                                                            gtk::out(waiting.error)));
          waiting.done = true;
        },
        &waiting);
    EXPECT_TRUE(wait_until([&] { return waiting.done; }));
    if (!waiting.reply) {
      // The remote name has to be read before the strip, which cuts the "GDBus.Error:<name>: "
      // prefix from the message it may be read from. An error that did not come from the other
      // side has no remote name, and the text then starts with ": ".
      gtk::Text remote(g_dbus_error_get_remote_error(waiting.error.get()));
      g_dbus_error_strip_remote_error(waiting.error.get());
      return std::unexpected(
          std::format("{}: {}", remote ? remote.get() : "", gtk::message_of(waiting.error)));
    }
    return std::move(waiting.reply);
  }

  // A property of the item as GVariant text.
  std::string property(const char* name) {
    auto reply = call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                      g_variant_new("(ss)", "org.kde.StatusNotifierItem", name));
    if (!reply) return reply.error();
    // Get answers with a tuple holding one variant, so the value is unwrapped twice. Printing with
    // type annotations is why the expected texts read "objectpath '/MenuBar'" and "@a(iiay) []". A
    // failed call returns its error text, which then shows up in the failed comparison.
    gtk::Variant value(g_variant_get_child_value(reply->get(), 0));
    gtk::Variant inner(g_variant_get_variant(value.get()));
    gtk::Text text(g_variant_print(inner.get(), TRUE));
    return text.get();
  }

  // The item lives in this very process, so its bus name can be built from our own pid: pid 4242
  // gives "org.kde.StatusNotifierItem-4242-1". An icon created after a removal is reached under
  // the same name.
  static std::string item_name() {
    return std::format("org.kde.StatusNotifierItem-{}-1", ::getpid());
  }

  // The revision of each LayoutUpdated signal, in order of arrival.
  std::vector<std::uint32_t> layouts;

 private:
  gtk::Ref<GDBusConnection> connection_;
};

// The numeric menu id of the entry whose label is `label`, read from the whole layout.
std::int32_t menu_id(Panel& panel, std::string_view label) {
  // Parent 0 with depth -1 asks for the whole tree, and the empty list names no particular
  // properties. A failed call or an absent label gives -1, which is no entry's id.
  auto reply = panel.call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                          g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)));
  if (!reply) return -1;
  gtk::Text text(g_variant_print(reply->get(), FALSE));
  std::string layout = text.get();
  auto at = layout.find(std::format("'label': <'{}'>", label));
  if (at == std::string::npos) return -1;
  // The label is the first property printed for an entry, so the nearest "<(" before it opens that
  // same entry. In "<(1, {'label': <'New Message'>" stoi starts at the 1 and stops at the comma.
  auto open = layout.rfind("<(", at);
  return std::stoi(layout.substr(open + 2));
}

// Writes a 16x16 image whose bytes are all 0x40, alpha included, so it is partly transparent. The
// struct is zeroed first because libpng's simplified API requires its unused fields to be null; a
// row stride of 0 means rows packed without gaps.
std::string icon(const platform::TempDir& dir) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = image.height = 16;
  image.format = PNG_FORMAT_RGBA;
  std::string pixels(16 * 16 * 4, '\x40');
  auto path = (dir.path() / "zarno.tray.png").string();
  png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
  return path;
}

TEST(TrayIcon, AppearsOnTheSessionBusAndTurnsClicksIntoTrayEvents) {
  ensure_display();
  reset_framework();
  platform::TempDir dir;
  Watcher watcher;
  Panel panel;
  GtkSetTrayId("org.zarno.Test");
  GtkCreateTrayIcon("Zarno", icon(dir).c_str());
  // Registration goes over the bus, so it can be seen only after the loop has turned. From here on
  // the item can be reached by name.
  ASSERT_TRUE(wait_until([&] { return !watcher.registered.empty(); }));
  EXPECT_EQ(watcher.registered, std::vector<std::string>{Panel::item_name()});

  EXPECT_EQ(panel.property("Id"), "'org.zarno.Test'");
  EXPECT_EQ(panel.property("Title"), "'Zarno'");
  EXPECT_EQ(panel.property("Status"), "'Active'");
  EXPECT_EQ(panel.property("Menu"), "objectpath '/MenuBar'");
  EXPECT_EQ(panel.property("ToolTip"), "('', @a(iiay) [], 'Zarno', '')");
  EXPECT_EQ(panel.property("IconName"), "''") << "a decoded pixmap stands in for the name";
  EXPECT_NE(panel.property("IconPixmap").find("(16, 16, "), std::string::npos);
  EXPECT_EQ(panel.property("ItemIsMenu"), "false");

  GtkSetTrayMenu(
      R"([{"id":"compose","label":"New Message"},{"separator":true},)"
      R"({"id":"more","label":"More","submenu":[{"id":"quit","label":"Quit","enabled":false}]}])");
  ASSERT_TRUE(wait_until([&] { return !panel.layouts.empty(); }));
  // The first menu is announced by exactly one signal, carrying revision 2. ItemIsMenu turns from
  // false to true with it.
  EXPECT_EQ(panel.layouts, std::vector<std::uint32_t>{2});
  EXPECT_EQ(panel.property("ItemIsMenu"), "true");

  auto compose = menu_id(panel, "New Message");
  ASSERT_GT(compose, 0);
  ASSERT_TRUE(panel.call("/MenuBar", "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", compose, "clicked", g_variant_new_int32(0), 0u)));
  auto more = menu_id(panel, "More");
  ASSERT_TRUE(panel.call("/MenuBar", "com.canonical.dbusmenu", "Event",
                         g_variant_new("(isvu)", more, "clicked", g_variant_new_int32(0), 0u)));
  // "Quit" is disabled in the menu above, yet its click is sent all the same to show that the item
  // itself does not filter it.
  ASSERT_TRUE(panel.call(
      "/MenuBar", "com.canonical.dbusmenu", "Event",
      g_variant_new("(isvu)", menu_id(panel, "Quit"), "clicked", g_variant_new_int32(0), 0u)));
  ASSERT_TRUE(panel.call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                         g_variant_new("(ii)", 0, 0)));
  EXPECT_EQ(framework().of("tray"), (std::vector<Call>{{"tray", 0, "menu_item_clicked", "compose"},
                                                       {"tray", 0, "menu_item_clicked", "quit"},
                                                       {"tray", 0, "activate", ""}}))
      << "a submenu's own entry gives nothing; a disabled entry still reports";

  EXPECT_EQ(panel
                .call("/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                      g_variant_new("(ii@as)", 77, 0, g_variant_new_strv(nullptr, 0)))
                .error(),
            "org.freedesktop.DBus.Error.InvalidArgs: Unknown menu item");
  // "type" appears on separators, not on ordinary items such as this one, so asking for it gives
  // an error rather than an empty value.
  EXPECT_EQ(panel
                .call("/MenuBar", "com.canonical.dbusmenu", "GetProperty",
                      g_variant_new("(is)", compose, "type"))
                .error(),
            "com.canonical.dbusmenu.Error.UnknownProperty: Property not found");

  GtkSetTrayMenu(R"([{"id":"a","label":"A"},{"id":"a","label":"B"}])");
  // There is no event to wait for when nothing should happen, so the loop turns for a fixed time
  // in which an unwanted signal could arrive.
  pump(std::chrono::milliseconds(100));
  EXPECT_EQ(panel.layouts, std::vector<std::uint32_t>{2}) << "a refused menu changes nothing";

  watcher.vanish();
  // Turning the loop here lets the item notice that the name is gone before it is owned again.
  pump(std::chrono::milliseconds(100));
  watcher.own();
  ASSERT_TRUE(wait_until([&] { return watcher.registered.size() == 2; }))
      << "the item registers again with a restarted watcher";

  GtkRemoveTrayIcon();
  // With null for both title and icon the fallbacks show: 'Ravu' and 'application-default'. The id
  // given earlier still holds.
  GtkCreateTrayIcon(nullptr, nullptr);
  ASSERT_TRUE(wait_until([&] { return watcher.registered.size() == 3; }));
  EXPECT_EQ(panel.property("Id"), "'org.zarno.Test'") << "the id outlives the icon";
  EXPECT_EQ(panel.property("Title"), "'Ravu'");
  EXPECT_EQ(panel.property("IconName"), "'application-default'");
  GtkRemoveTrayIcon();
  // The id survives removal of the icon, so it is cleared here to keep it out of other tests in
  // the same process.
  GtkSetTrayId(nullptr);
}

TEST(TrayIcon, AnIconThatCannotBeDecodedIsNamedFromItsPath) {
  ensure_display();
  Watcher watcher;
  Panel panel;
  GtkCreateTrayIcon("Zarno", "/x/y/app.tray.png");
  ASSERT_TRUE(wait_until([&] { return !watcher.registered.empty(); }));
  // The file name loses just its last extension, so "/x/y/app.tray.png" becomes the name
  // 'app.tray' with the directory '/x/y' as theme path. No pixmap is offered.
  EXPECT_EQ(panel.property("IconName"), "'app.tray'");
  EXPECT_EQ(panel.property("IconThemePath"), "'/x/y'");
  EXPECT_EQ(panel.property("IconPixmap"), "@a(iiay) []");
  GtkRemoveTrayIcon();
}

}  // namespace
}  // namespace ravu::native::testing
