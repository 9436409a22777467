/*
 * Ties a signal handler to a movable handle that disconnects it on destruction. The object is held
 * weakly, so a connection never prolongs its life, and an id of 0 marks a handle with nothing
 * connected.
 */
#include "ravu/native/linux/gtk/signal.hpp"

namespace ravu::gtk {

Connection::Connection(Connection&& other) noexcept
    : object_(other.object_), id_(std::exchange(other.id_, 0)) {
  other.object_.set(nullptr);
}

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    disconnect();
    object_ = other.object_;
    id_ = std::exchange(other.id_, 0);
    other.object_.set(nullptr);
  }
  return *this;
}

Connection::~Connection() { disconnect(); }

Connection Connection::attach(gpointer object, const char* signal, GCallback callback,
                              gpointer data, GClosureNotify destroy, bool after) {
  Connection connection;
  connection.id_ = g_signal_connect_data(object, signal, callback, data, destroy,
                                         after ? G_CONNECT_AFTER : GConnectFlags{});
  connection.object_.set(G_OBJECT(object));
  return connection;
}

void Connection::disconnect() {
  // The id is cleared first, so a nested call made while the handler's data is being destroyed
  // returns early.
  auto id = std::exchange(id_, 0);
  if (id == 0) return;
  // The strong reference keeps the object alive during the disconnect. The handler may already
  // have been removed by other means, and GLib warns about an unknown id.
  if (auto object = object_.lock(); object && g_signal_handler_is_connected(object.get(), id)) {
    g_signal_handler_disconnect(object.get(), id);
  }
  object_.set(nullptr);
}

bool Connection::connected() const {
  auto object = object_.lock();
  return id_ != 0 && object && g_signal_handler_is_connected(object.get(), id_);
}

}  // namespace ravu::gtk
