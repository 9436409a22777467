// The program on a desktop: notifications of new mail and the launcher badge on a private session
// bus, and the window's size and state kept over a restart under a window manager.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <format>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "ravu/native/linux/tests/support/notification_interface.hpp"
#include "tests/program/desktop.hpp"
#include "tests/program/quit_faults.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace service = ravu::native::testing::notifications;

// A desktop's notification server on the bus at `address`, on a thread of its own: it shows
// nothing, writes down every Notify call and the launcher's badge signals, and can send the
// user's click back.
class NotificationServer {
 public:
  // One recorded Notify call. The id is the number handed back to the caller, and the arrival time
  // is on the steady clock, so a test can subtract the moment it posted the mail.
  struct Shown {
    std::uint32_t id = 0;
    std::string summary, body;
    Clock::time_point at;
  };

  // The thread starts in the body, not the initializer list, because serve() uses the mutex, the
  // condition variable and ready_, which are declared after thread_ and so constructed later. The
  // wait lasts until serve() has finished its setup, so a program launched next finds the server
  // on the bus.
  explicit NotificationServer(std::string address) : address_(std::move(address)) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock hold(mutex_);
    changed_.wait(hold, [&] { return ready_; });
  }
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;
  ~NotificationServer() {
    // The quit is queued on the server's own context rather than called from here. It then runs
    // inside the loop, and so ends even a loop the thread has not entered yet, where a direct quit
    // would be lost when g_main_loop_run starts.
    g_main_context_invoke(
        context_,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    // The thread releases the connection, the loop and the context itself, and its callbacks use
    // the members here, so it must end before they are destroyed.
    thread_.join();
  }

  // Needs no lock: connection_ is written before ready_ is set under the mutex, and the
  // constructor has waited for that. False means the bus could not be reached.
  bool serving() const { return connection_ != nullptr; }

  // Returns a copy taken under the lock, since the server's thread may append while the test is
  // still reading.
  std::vector<Shown> shown() {
    std::lock_guard hold(mutex_);
    return shown_;
  }
  std::vector<std::int64_t> badges() {
    std::lock_guard hold(mutex_);
    return badges_;
  }

  // The user clicks the notification that the server numbered `id`.
  void click(std::uint32_t id) {
    // Without a destination the signal is broadcast to every subscriber on the bus. The flush then
    // blocks until it has been written out, so it is on its way when click() returns.
    g_dbus_connection_emit_signal(connection_, nullptr, service::path, service::name,
                                  "ActionInvoked", g_variant_new("(us)", id, "default"), nullptr);
    g_dbus_connection_flush_sync(connection_, nullptr, nullptr);
  }

 private:
  void serve() {
    context_ = g_main_context_new();
    // GDBus delivers method calls and signals to the context that is the thread's default when
    // they are registered. This must therefore come before the registrations below, or answer()
    // and heard_badge() would not run in this loop.
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, false);
    connection_ = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    guint object = 0, badge = 0;
    if (connection_ != nullptr) {
      GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(service::interface_xml, nullptr);
      static const GDBusInterfaceVTable table{answer, nullptr, nullptr, {}};
      object = g_dbus_connection_register_object(connection_, service::path, info->interfaces[0],
                                                 &table, this, nullptr, nullptr);
      g_dbus_node_info_unref(info);
      badge = g_dbus_connection_signal_subscribe(
          connection_, nullptr, "com.canonical.Unity.LauncherEntry", "Update", nullptr, nullptr,
          G_DBUS_SIGNAL_FLAGS_NONE, heard_badge, this, nullptr);
      // The name is requested only after the object is registered, so a client that sees the name
      // appear can already call it.
      GVariant* owned = g_dbus_connection_call_sync(
          connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", service::name, 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (owned != nullptr) g_variant_unref(owned);
    }
    {
      // Set under the mutex so that the constructor cannot miss the wake-up between its check and
      // its sleep, and set even when connecting failed, or the constructor would wait forever.
      std::lock_guard hold(mutex_);
      ready_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    if (connection_ != nullptr) {
      g_dbus_connection_signal_unsubscribe(connection_, badge);
      g_dbus_connection_unregister_object(connection_, object);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  // Runs on the server's thread, with the server as user data. Any method other than the two named
  // first is taken as Notify.
  static void answer(GDBusConnection*, const char*, const char*, const char*, const char* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto& server = *static_cast<NotificationServer*>(data);
    const std::string_view name(method);
    if (name == "GetCapabilities") {
      // Clients may leave out the body or the actions when a server does not announce them, and
      // click() relies on the default action.
      const char* capabilities[] = {"body", "actions", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "CloseNotification") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      const char *summary = nullptr, *body = nullptr;
      // The two strings are borrowed from the parameters, not copied; they become owned strings
      // when the entry is stored below.
      g_variant_get_child(parameters, 3, "&s", &summary);
      g_variant_get_child(parameters, 4, "&s", &body);
      std::uint32_t id = 0;
      {
        std::lock_guard hold(server.mutex_);
        // Numbering and appending share one lock, so the entry at index i has id i + 1: the first
        // gets 1, and 0 is not used. Entries are not removed, and a replacing notification would
        // count as another one.
        id = static_cast<std::uint32_t>(server.shown_.size() + 1);
        server.shown_.push_back({id, summary, body, Clock::now()});
      }
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
    }
  }

  static void heard_badge(GDBusConnection*, const char*, const char*, const char*, const char*,
                          GVariant* parameters, gpointer data) {
    auto& server = *static_cast<NotificationServer*>(data);
    GVariant* properties = g_variant_get_child_value(parameters, 1);
    // Stays -1 when the update carries no 64-bit count, a value that no number of unread
    // conversations equals.
    std::int64_t count = -1;
    g_variant_lookup(properties, "count", "x", &count);
    g_variant_unref(properties);
    std::lock_guard hold(server.mutex_);
    server.badges_.push_back(count);
  }

  std::string address_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false;
  std::vector<Shown> shown_;
  std::vector<std::int64_t> badges_;
};

// A new message from a sender the demo inbox knows, in a conversation of its own.
std::string new_mail(int number) {
  // The number must be a single digit, as it also completes the minute: 3 gives "Oak boards 3" at
  // 10:03. With no In-Reply-To or References header, nothing ties one message to another.
  return std::format(
      "From: Elliot Hart <elliot@hartwoodworks.example>\r\nTo: me@example.com\r\n"
      "Subject: Oak boards {0}\r\nMessage-ID: <oak-{0}@hartwoodworks.example>\r\n"
      "Date: Mon, 28 Dec 2026 10:0{0}:00 +0000\r\n\r\nThe boards are ready.\r\n",
      number);
}

// The message ids of the inbox's unread rows, as the service lists them.
std::set<std::string> unread(Desktop& desktop) {
  std::set<std::string> ids;
  const auto value = desktop.get("/workflow/views/inbox");
  // An answer that is not an object, or has no rows, gives an empty set.
  if (const auto* page = value.if_object(); page != nullptr && page->contains("rows")) {
    for (const auto& row : page->at("rows").as_array()) {
      const auto& fields = row.as_object();
      if (fields.at("unread").as_bool()) ids.emplace(fields.at("message_id").as_string());
    }
  }
  return ids;
}

TEST(DesktopIntegration, ArrivalsAreNotifiedAClickOpensTheirThreadAndTheBadgeCountsTheUnread) {
  Desktop desktop({.session_bus = true});
  // Declared after the desktop so that it is destroyed first, while the bus it is connected to
  // still runs.
  NotificationServer server(desktop.bus());
  ASSERT_TRUE(server.serving());
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  // The badge of the launcher counts the inbox's unread conversations, and follows them.
  const auto badge_is = [&](int count) {
    return Desktop::wait_for([&] {
      const auto badges = server.badges();
      // Only the latest badge counts, as earlier ones may show values on the way there.
      return !badges.empty() && badges.back() == count;
    });
  };
  // The demo inbox's own unread count is the base for the later checks, so they do not depend on
  // what it is seeded with.
  const int before = static_cast<int>(unread(desktop).size());
  EXPECT_TRUE(badge_is(before)) << testing::PrintToString(server.badges());

  const auto posted = Clock::now();
  ASSERT_EQ(desktop.request("POST", "/__receive", new_mail(1)).status, 200);
  ASSERT_TRUE(Desktop::wait_for([&] { return server.shown().size() == 1; })) << desktop.errors();
  // Leaves time for a surplus notification to turn up, which the exact count below would then
  // catch.
  std::this_thread::sleep_for(3s);
  auto shown = server.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_GE(shown[0].at - posted, 2s);
  EXPECT_EQ(shown[0].summary, "Elliot Hart");
  EXPECT_EQ(shown[0].body, "Oak boards 1");

  for (int number = 2; number <= 6; ++number) {
    ASSERT_EQ(desktop.request("POST", "/__receive", new_mail(number)).status, 200);
  }
  // Five arrivals close together make three single notifications and one summary for the other 5 -
  // 3 = 2. With the first one from before, that is 1 + 3 + 1 = 5.
  ASSERT_TRUE(Desktop::wait_for([&] { return server.shown().size() >= 5; })) << desktop.errors();
  std::this_thread::sleep_for(3s);
  shown = server.shown();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[4].summary, "2 more in Inbox");
  EXPECT_EQ(shown[4].body, "");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(shown[i].summary, "Elliot Hart") << i;

  EXPECT_EQ(unread(desktop).size(), before + 6u);
  EXPECT_TRUE(badge_is(before + 6)) << testing::PrintToString(server.badges());

  // A click brings the main window forward on that conversation, which is then read.
  const auto clicked = std::format("oak-{}@hartwoodworks.example", shown[1].body.back());
  // The id is built from the last character of the notification's body, so it holds whichever
  // message came first. Checking that it is unread now makes its later absence mean something.
  ASSERT_TRUE(unread(desktop).contains(clicked));
  server.click(shown[1].id);
  EXPECT_TRUE(Desktop::wait_for([&] { return !unread(desktop).contains(clicked); }))
      << desktop.errors();
  EXPECT_TRUE(badge_is(before + 5)) << testing::PrintToString(server.badges());
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  // Read after the quit so that what the program wrote while shutting down is included.
  const auto errors = desktop.errors();
  EXPECT_THAT(quit_faults(errors), ::testing::IsEmpty()) << errors;
  EXPECT_FALSE(errors.contains("notification: ")) << errors;
}

// The stored state of the main window, as the program wrote it at its last quit.
json::Value stored_state(const Desktop& desktop) {
  // A missing or unparsable file both give a JSON null.
  auto text = platform::files::read(desktop.config() / "window-state.json");
  if (!text) return nullptr;
  auto parsed = json::parse(*text);
  return parsed ? *std::move(parsed) : json::Value(nullptr);
}

TEST(DesktopIntegration, TheWindowComesBackAtItsSizeAndMaximisedAndACorruptStateFileOnlyLogs) {
  Desktop desktop({.window_manager = true});
  // A lock left behind by a run that died is taken over.
  const auto lock = desktop.home() / "ravu-com.bostrel.zarno.lock";
  std::ofstream(lock) << "2147483646\n4000\n";
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  // An empty file is not accepted, since the lock may be read between being truncated and being
  // written.
  EXPECT_TRUE(Desktop::wait_for([&] {
    const auto held = platform::files::read(lock).value_or("");
    return !held.empty() && !held.starts_with("2147483646");
  })) << platform::files::read(lock).value_or("");

  desktop.resize(1000, 700);
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.size() == std::pair(1000, 700); }));
  // Quitting goes through a second launch, which hands over and leaves the state alone.
  ASSERT_EQ(desktop.quit(), 0) << desktop.errors();
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  EXPECT_EQ(desktop.size(), std::pair(1000, 700));

  // The title bar's maximise button, left of the close button at the right end.
  desktop.click(1000 - 65, 31);
  // 1600 by 1000 is the whole default screen, which the maximised window must fill.
  ASSERT_TRUE(Desktop::wait_for([&] { return desktop.size() == std::pair(1600, 1000); }));
  ASSERT_EQ(desktop.quit(), 0) << desktop.errors();
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  EXPECT_EQ(desktop.size(), std::pair(1600, 1000));
  ASSERT_EQ(desktop.quit(), 0) << desktop.errors();
  const auto stored = stored_state(desktop);
  EXPECT_EQ(json::write(stored.at("main").at("maximized")), "true") << json::write(stored);
  // The width stays 1000 although the window was 1600 wide at the quit: the state keeps the
  // unmaximised size beside the flag.
  EXPECT_EQ(json::write(stored.at("main").at("width")), "1000") << json::write(stored);

  // The temporary stream closes at the end of the statement, so the cut-off JSON is in the file
  // before the program starts.
  std::ofstream(desktop.config() / "window-state.json") << "{\"main\": [";
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  // This size differs from both earlier ones, 1000 by 700 and 1600 by 1000, so it cannot come from
  // the state stored before.
  EXPECT_EQ(desktop.size(), std::pair(800, 650));
  EXPECT_EQ(desktop.quit(), 0) << desktop.errors();
  const auto errors = desktop.errors();
  EXPECT_TRUE(errors.contains("failed to load window state")) << errors;
  EXPECT_THAT(quit_faults(errors), ::testing::IsEmpty()) << errors;
}

}  // namespace
}  // namespace zarno
