/*
 * Checks the window host and query_main from the main thread, from workers and with no main loop
 * running. A Hosted ties a host to a shared id cell: while the cell holds 0 the host answers from
 * its settings, and once create() stores a window's id the same host acts on that window. Changes
 * are queued for the main loop, while a read from a worker waits for its answer, so the loop has
 * to keep turning as long as a worker runs.
 */
#include <thread>

#include <gtest/gtest.h>

#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/linux_window_host.hpp"
#include "ravu/native/linux/bridge/main_thread.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;
using runtime::Theme;

struct Hosted {
  // Declared before host because members are initialised in that order and the host's constructor
  // call is given this cell.
  NativeIdCell id = std::make_shared<std::atomic<std::int32_t>>(0);
  std::shared_ptr<runtime::WindowHost> host;

  explicit Hosted(config::WindowConfig settings = {}) : host(new_window_host(settings, id)) {}

  // Creates the GTK window behind the host, as window creation does.
  void create() {
    id->store(GtkCreateNativeWindow(0, 0, 320, 200, "hosted", true, true, false, nullptr, "", 1));
  }
  // Dereferences without a check, so it may be used only between create() and the closing of the
  // window.
  WindowEntry& entry() const { return *find_window(id->load()); }
};

// Runs the body on a worker thread while the main loop keeps turning, and waits for it.
void on_worker(const std::function<void()>& body) {
  std::atomic<bool> finished = false;
  std::thread worker([&] {
    body();
    finished = true;
  });
  // The loop has to turn before the join: a body that reads from the host waits for the main
  // thread, and joining straight away would leave each waiting for the other.
  EXPECT_TRUE(wait_until([&] { return finished.load(); }));
  worker.join();
}

TEST(WindowHost, WithoutAGtkWindowItAnswersFromItsSettings) {
  ensure_display();
  config::WindowConfig settings;
  settings.width = 640;
  settings.height = 480;
  settings.visible = false;
  settings.theme = "dark";
  Hosted hosted(settings);
  auto& host = *hosted.host;
  // Size, visibility and theme come from the settings. Closing and position need a real window, so
  // they give nullopt.
  EXPECT_FALSE(host.is_visible());
  EXPECT_EQ(host.dimensions(), std::pair(640u, 480u));
  EXPECT_EQ(host.can_minimize(), true);
  EXPECT_FALSE(host.is_menu_visible());
  EXPECT_EQ(host.request_close(), std::nullopt);
  EXPECT_EQ(host.position(), std::nullopt);
  EXPECT_EQ(host.get_theme(), Theme::dark);
  host.show();
  EXPECT_TRUE(host.is_visible());
  // 2147483648 is one more than a signed 32-bit int can hold. The whole change is dropped, the
  // valid height of 10 included.
  host.set_size(2147483648u, 10);
  EXPECT_EQ(host.dimensions(), std::pair(640u, 480u));
  host.set_size(700, 500);
  EXPECT_EQ(host.dimensions(), std::pair(700u, 500u));
  host.set_theme(Theme::light);
  EXPECT_EQ(host.get_theme(), Theme::light);
}

TEST(WindowHost, ChangesReachTheWindowAndReadsRefreshTheCache) {
  run_application([] {
    Hosted hosted;
    hosted.create();
    auto& host = *hosted.host;
    on_worker([&] {
      host.set_size(500, 400);
      host.set_title("renamed");
      // The length of 9 counts the null in the middle (3 + 1 + 5). Such a title is refused, so
      // "renamed" is still expected below.
      host.set_title(std::string_view("bad\0title", 9));
      // The largest 32-bit unsigned value doesn't fit a signed int, yet it must still start the
      // timer.
      host.show_when_ready(4294967295u);
    });
    // The show request was sent last, so once it has taken effect the title sent before it can be
    // checked.
    EXPECT_TRUE(wait_until([&] { return hosted.entry().show_pending; }));
    EXPECT_TRUE(hosted.entry().first_show_timer.active());
    EXPECT_STREQ(gtk_window_get_title(hosted.entry().window), "renamed");
    on_worker([&] { EXPECT_EQ(host.dimensions(), std::pair(500u, 400u)); });
    // On the main thread a read runs inline, so it sees the state before a queued change.
    host.hide();
    GtkShowWindow(hosted.id->load());
    EXPECT_TRUE(host.is_visible());
    EXPECT_EQ(host.request_close(), true);
    // An allowed close has already destroyed and unregistered the window when request_close
    // returns.
    EXPECT_EQ(find_window(hosted.id->load()), nullptr);
  });
}

TEST(WindowHost, QueriesWithoutAMainLoopReturnNothingAtOnce) {
  ensure_display();
  // Both start with values the calls must overwrite, so the nullopt and the 1 below can't be
  // leftovers.
  std::optional<int> answer = 5;
  int badge = 0;
  std::thread([&] {
    answer = query_main([] { return 1; });
    badge = set_badge(3, true);
  }).join();
  EXPECT_EQ(answer, std::nullopt);
  EXPECT_EQ(badge, 1);
}

TEST(WindowHost, AQueryOnTheMainThreadRunsInline) {
  run_application([] { EXPECT_EQ(query_main([] { return on_main_thread(); }), true); });
}

TEST(WindowHost, AWorkerWaitingWhenTheLoopEndsIsReleased) {
  std::optional<int> answer = 5;
  // Declared outside the body because the worker is still waiting when the body returns, and is
  // joined only after the loop has ended.
  std::thread worker;
  run_application([&] {
    std::atomic<bool> asked = false;
    worker = std::thread([&] {
      // Queued, and never run: the loop ends first.
      asked = true;
      answer = query_main([] { return 1; });
    });
    while (!asked) g_usleep(1000);
    // The flag is set just before the query, so the sleep gives the worker time to queue it.
    // Sleeping doesn't turn the loop, so the query can't be answered here.
    g_usleep(20000);
  });
  worker.join();
  EXPECT_EQ(answer, std::nullopt);
}

TEST(WindowHost, TheClockFormatIsReadFromTheDesktopSettings) {
  ensure_display();
  // GSettings ends the process if this schema isn't installed, so the test needs the desktop's
  // schemas.
  auto settings = gtk::Ref<GSettings>::adopt(g_settings_new("org.gnome.desktop.interface"));
  g_settings_set_string(settings.get(), "clock-format", "12h");
  EXPECT_TRUE(uses_12_hour_clock());
  g_settings_set_string(settings.get(), "clock-format", "24h");
  EXPECT_FALSE(uses_12_hour_clock());
}

}  // namespace
}  // namespace ravu::native::testing
