/*
 * Plays the notification service on a bus connection of its own, so that the host exchanges real
 * D-Bus messages with it. The constructor connects, registers the object, adds a message filter
 * and a badge subscription, and takes the service's name last. Notify and CloseNotification calls
 * and badge signals are appended to the public vectors as the main loop turns, whereas
 * GetCapabilities is answered in the filter without it. The callbacks hold the server's address,
 * so it must stay where it was built.
 */
#include "ravu/native/linux/tests/support/notification_server.hpp"

#include <gtest/gtest.h>

#include "ravu/native/linux/gtk/owned.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/notification_interface.hpp"

namespace ravu::native::testing {
namespace {

using notifications::interface_xml;
using notifications::name;
using notifications::path;

// A missing key and a value that is not a string both give empty text. The "&s" format borrows
// from the dictionary, so the text is copied before the caller releases it.
std::string hint(GVariant* hints, const char* key) {
  const char* value = nullptr;
  return g_variant_lookup(hints, key, "&s", &value) ? std::string(value) : std::string();
}

// GDBus checks the argument types against interface_xml before calling this, so the format strings
// below can rely on them. GetCapabilities is taken by the filter, which leaves Notify as the only
// other method.
void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
               GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto& server = *static_cast<NotificationServer*>(data);
  if (std::string_view(method) == "CloseNotification") {
    std::uint32_t id = 0;
    g_variant_get(parameters, "(u)", &id);
    server.closed.push_back(id);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    return;
  }
  Notified notified;
  const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
  GVariantIter* actions = nullptr;
  GVariant* hints = nullptr;
  int timeout = 0;
  // The "&s" strings point into the parameters and are not freed. The actions iterator and the
  // "@a{sv}" hints are owned here, and each is released once read.
  g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &notified.replaces, &icon, &summary,
                &body, &actions, &hints, &timeout);
  notified.icon = icon;
  notified.summary = summary;
  notified.body = body;
  const char* action = nullptr;
  while (g_variant_iter_next(actions, "&s", &action)) notified.actions.emplace_back(action);
  g_variant_iter_free(actions);
  notified.placeholder = hint(hints, "x-kde-reply-placeholder-text");
  notified.button = hint(hints, "x-kde-reply-submit-button-text");
  // An absent hint leaves the variable as it is, hence the FALSE. The "b" format writes a
  // gboolean, which is wider than a bool, so it cannot fill the field directly.
  gboolean silent = FALSE;
  g_variant_lookup(hints, "suppress-sound", "b", &silent);
  notified.suppress_sound = silent;
  g_variant_unref(hints);
  server.notified.push_back(std::move(notified));
  // The first id is 1, and a call that replaces an earlier notification gets a new id as well. The
  // test can read the latest one from last_id.
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ++server.last_id));
}

}  // namespace

NotificationServer::NotificationServer(bool inline_reply) : inline_reply_(inline_reply) {
  ensure_display();
  gtk::ErrorPtr error;
  // A private connection rather than the shared session one, so that the server is a separate peer
  // on the bus and can close it by itself. The message bus flag makes GDBus say Hello, without
  // which the bus accepts no other calls.
  connection_ = gtk::Ref<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
      session_bus_address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, gtk::out(error)));
  if (!connection_) throw std::runtime_error(gtk::message_of(error));
  auto* info = g_dbus_node_info_new_for_xml(interface_xml, nullptr);
  static const GDBusInterfaceVTable table{on_method, nullptr, nullptr, {}};
  object_ = g_dbus_connection_register_object(connection_.get(), path, info->interfaces[0], &table,
                                              this, nullptr, nullptr);
  // The registration holds its own reference to the interface description, so the parsed tree can
  // go.
  g_dbus_node_info_unref(info);
  // GetCapabilities comes from worker threads as a blocking call: it is answered on the bus's own
  // thread, so that it needs no main loop to turn.
  g_dbus_connection_add_filter(
      connection_.get(),
      [](GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
         gpointer data) -> GDBusMessage* {
        // The filter sees outgoing messages too. A message returned from here goes on to the
        // normal dispatch, which leads to on_method.
        if (!incoming ||
            g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            g_strcmp0(g_dbus_message_get_member(message), "GetCapabilities") != 0) {
          return message;
        }
        // This runs off the main thread without a lock. It reads only inline_reply_, which is set
        // before the connection exists and does not change afterwards.
        auto& server = *static_cast<NotificationServer*>(data);
        // Returning null below means the filter has consumed the message, so it takes over the
        // reference and drops it at the end of the scope.
        auto call = gtk::Ref<GDBusMessage>::adopt(message);
        auto reply = gtk::Ref<GDBusMessage>::adopt(g_dbus_message_new_method_reply(message));
        const char* with[] = {"body", "actions", "inline-reply", nullptr};
        const char* without[] = {"body", "actions", nullptr};
        g_dbus_message_set_body(reply.get(),
                                g_variant_new("(^as)", server.inline_reply_ ? with : without));
        g_dbus_connection_send_message(connection, reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                       nullptr, nullptr);
        return nullptr;
      },
      this, nullptr);
  // The null sender accepts the signal from any peer, but the object path has to be "/".
  badge_subscription_ = g_dbus_connection_signal_subscribe(
      connection_.get(), nullptr, "com.canonical.Unity.LauncherEntry", "Update", "/", nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
         gpointer data) {
        const char* uri = nullptr;
        GVariant* properties = nullptr;
        g_variant_get(parameters, "(&s@a{sv})", &uri, &properties);
        BadgeSignal badge{uri};
        // Properties missing from the signal leave the count at 0 and the badge not visible.
        gboolean visible = FALSE;
        g_variant_lookup(properties, "count", "x", &badge.count);
        g_variant_lookup(properties, "count-visible", "b", &visible);
        badge.visible = visible;
        g_variant_unref(properties);
        static_cast<NotificationServer*>(data)->badges.push_back(badge);
      },
      this, nullptr);
  // Taken last, so that a client which sees the name appear finds the object and the filter
  // already in place.
  own_name();
}

// Closing the connection also makes the bus release the service's name.
NotificationServer::~NotificationServer() {
  g_dbus_connection_signal_unsubscribe(connection_.get(), badge_subscription_);
  g_dbus_connection_unregister_object(connection_.get(), object_);
  g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
}

// The call blocks, so the bus has answered before the constructor or restart goes on. A failed
// call throws with the bus's message.
void NotificationServer::own_name() {
  gtk::ErrorPtr error;
  gtk::Variant reply(g_dbus_connection_call_sync(
      connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", name, 4u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
      -1, nullptr, gtk::out(error)));
  if (!reply) throw std::runtime_error(gtk::message_of(error));
}

// Only the name changes hands: watchers see its owner vanish and return, while the connection, the
// registered object, the recorded calls and last_id carry on.
void NotificationServer::restart() {
  gtk::Variant reply(g_dbus_connection_call_sync(
      connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ReleaseName", g_variant_new("(s)", name), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr));
  own_name();
}

// The null destination broadcasts the signal. The service's name is also its interface name, so
// the one constant serves here. The flush sends the signal out before returning, with no need for
// the main loop to turn.
void NotificationServer::emit(const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(connection_.get(), nullptr, path, name, signal, parameters,
                                nullptr);
  g_dbus_connection_flush_sync(connection_.get(), nullptr, nullptr);
}

}  // namespace ravu::native::testing
