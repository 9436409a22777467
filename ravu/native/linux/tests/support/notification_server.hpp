#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gio/gio.h>

#include "ravu/native/linux/gtk/object.hpp"

// A desktop notification server on the private session bus, answering on the main thread, with
// the launcher-entry signals it hears. Main thread only.
namespace ravu::native::testing {

struct Notified {
  std::uint32_t replaces = 0;
  std::string icon, summary, body;
  std::vector<std::string> actions;
  std::string placeholder, button;
  bool suppress_sound = false;
};

struct BadgeSignal {
  std::string uri;
  std::int64_t count = 0;
  bool visible = false;
};

class NotificationServer {
 public:
  explicit NotificationServer(bool inline_reply);
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;
  ~NotificationServer();

  // Sends one of the service's signals, such as ("ActionInvoked", (id, key)).
  void emit(const char* signal, GVariant* parameters);
  // Gives the service's name up and takes it again, as a restarted server does.
  void restart();

  std::vector<Notified> notified;
  std::vector<std::uint32_t> closed;
  std::vector<BadgeSignal> badges;
  std::uint32_t last_id = 0;

 private:
  void own_name();

  bool inline_reply_;
  gtk::Ref<GDBusConnection> connection_;
  guint object_ = 0, badge_subscription_ = 0;
};

}  // namespace ravu::native::testing
