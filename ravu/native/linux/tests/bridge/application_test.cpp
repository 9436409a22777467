/*
 * Drives the GTK application through load, main loop, quit and release, and checks what the host
 * tells the framework on the way. Test bodies run inside the loop through run_application, and
 * what reached the framework is read back as recorded Call values. Work dispatched from other
 * threads is followed through a Counts object that the test and the callbacks share. The order
 * matters throughout: an application must be loaded before it is held or run, and windows left
 * over go at the release, not at the loop's end.
 */
#include "ravu/native/linux/tests/support/application.hpp"

#include <atomic>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/tests/support/log_capture.hpp"
#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;

// Counts how often a dispatched call ran and was destroyed.
struct Counts {
  // Atomic because the thread that queues a call need not be the one that runs or destroys it.
  std::atomic<int> runs = 0, destroys = 0;
  std::atomic<bool> on_main = false;
};

// Passes just the address of counts, so the object must outlive the queued call; the tests declare
// it outside run_application for that reason.
bool dispatch(Counts& counts) {
  return GtkDispatchToMainThread(
      [](void* data) {
        auto& counts = *static_cast<Counts*>(data);
        // Asks whether the calling thread owns the default context, which holds for the thread
        // that is turning the main loop.
        counts.on_main = g_main_context_is_owner(g_main_context_default());
        ++counts.runs;
      },
      &counts, [](void* data) { ++static_cast<Counts*>(data)->destroys; });
}

TEST(Application, LoadRefusesAnInvalidIdAndKeepsTheFirstApplication) {
  ensure_display();
  EXPECT_FALSE(GtkApplicationLoad("has space"));
  EXPECT_FALSE(GtkApplicationLoad(nullptr));
  EXPECT_FALSE(host().application);
  run_application([] {
    auto* first = host().application.get();
    // A second load with another valid id still returns true, but the application pointer stays
    // the same.
    EXPECT_TRUE(GtkApplicationLoad("org.zarno.Other"));
    EXPECT_EQ(host().application.get(), first);
  });
  EXPECT_FALSE(host().application);
}

TEST(Application, CommandLineArgumentsFollowTheFirstActivation) {
  // The quote in the second argument shows that the URL is escaped: b"c arrives as b\"c in the
  // payload.
  run_application([] {}, {"a", "b\"c"});
  std::vector<Call> expected{{"lifecycle", 0, "activate", "{}"},
                             {"lifecycle", 0, "open-url", R"({"url":"a"})"},
                             {"lifecycle", 0, "open-url", R"({"url":"b\"c"})"},
                             {"lifecycle", 0, "before-quit", "{}"}};
  EXPECT_EQ(framework().of("lifecycle"), expected);
}

TEST(Application, DispatchRunsOnTheMainThreadThenDestroysOnce) {
  Counts counts;
  run_application([&] {
    // Joining here blocks the main thread, so dispatch must return without waiting for the call to
    // run.
    std::thread([&] { EXPECT_TRUE(dispatch(counts)); }).join();
    // Waits for the destroy, which comes after the run, so both counts are final afterwards.
    EXPECT_TRUE(wait_until([&] { return counts.destroys == 1; }));
  });
  EXPECT_EQ(counts.runs, 1);
  EXPECT_EQ(counts.destroys, 1);
  EXPECT_TRUE(counts.on_main);
}

TEST(Application, CallsQueuedAtTheEndAreDestroyedUnrunAndLaterOnesRefused) {
  Counts queued, late;
  // Queued by the body after the quit request, so the loop ends before it runs.
  run_application([&] {
    GtkApplicationQuit();
    EXPECT_TRUE(dispatch(queued));
  });
  EXPECT_EQ(queued.runs, 0);
  EXPECT_EQ(queued.destroys, 1);
  // A refused call is destroyed as well, so a caller must not free the data itself when it gets
  // false.
  EXPECT_FALSE(dispatch(late));
  EXPECT_EQ(late.runs, 0);
  EXPECT_EQ(late.destroys, 1);
}

TEST(Application, DispatchWithoutADestroyFunctionIsRefused) {
  Counts counts;
  run_application([&] {
    EXPECT_FALSE(GtkDispatchToMainThread([](void* data) { ++static_cast<Counts*>(data)->runs; },
                                         &counts, nullptr));
    // Gives a call that was queued by mistake the time to run and show up in the count.
    pump(50ms);
  });
  EXPECT_EQ(counts.runs, 0);
}

TEST(Application, KeepAliveHoldsTheLoopUntilQuit) {
  bool ran_after_close = false;
  run_application([&] {
    framework().keep_alive = true;
    int id = GtkCreateNativeWindow(0, 0, 200, 100, "kept", true, true, false, nullptr, "", 1);
    ASSERT_GT(id, 0);
    EXPECT_FALSE(host().keep_alive_hold);
    GtkCloseWindow(id);
    EXPECT_TRUE(host().keep_alive_hold);
    // The test's own hold goes now: only the keep-alive hold is left.
    g_application_release(G_APPLICATION(host().application.get()));
    pump(100ms);
    ran_after_close = true;
    // Takes back the hold released above, so the body leaves the hold count as it found it.
    g_application_hold(G_APPLICATION(host().application.get()));
  });
  EXPECT_TRUE(ran_after_close);
  EXPECT_FALSE(host().keep_alive_hold);
}

TEST(Application, ReleaseDestroysTheWindowsLeftOpenWhenTheLoopEnds) {
  ensure_display();
  reset_framework();
  ASSERT_TRUE(GtkApplicationLoad(application_id));
  // Static because the idle callback is a plain function pointer and cannot capture.
  static int id = 0;
  // The window is still open when the loop ends, as when the application quits from a window.
  // Held until the creation, so that the application does not end before it.
  g_application_hold(G_APPLICATION(host().application.get()));
  g_idle_add_once(
      [](gpointer) {
        id = GtkCreateNativeWindow(0, 0, 200, 100, "left", true, true, false, nullptr, "", 1);
        g_application_release(G_APPLICATION(host().application.get()));
        GtkApplicationQuit();
      },
      nullptr);
  char name[] = "ravu-test";
  char* argv[] = {name, nullptr};
  GtkRunApplication(argv);
  ASSERT_GT(id, 0);
  // The end of the loop alone leaves the window registered; the release below empties the list and
  // reports "destroyed".
  EXPECT_EQ(registered_windows(), std::vector<int>{id});
  GtkReleaseApplication();
  EXPECT_TRUE(registered_windows().empty());
  EXPECT_EQ(framework().names("window", id), std::vector<std::string>{"destroyed"});
}

TEST(Application, TimingRecordsEscapeTheirJsonAndLogTheRawText) {
  run_application([] {
    platform::LogCapture log;
    framework().calls.clear();
    emit_startup_timing(7, "first-native-show", "say \"hi\"");
    auto events = framework().of("emit");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].window, 7);
    EXPECT_EQ(events[0].name, "startup-timing");
    // The timestamp differs on each run, so the payload is compared by the text before and after
    // it.
    EXPECT_TRUE(events[0].payload.starts_with(
        R"({"name":"first-native-show","source":"native","platform":"linux","timestampMs":)"));
    EXPECT_TRUE(events[0].payload.ends_with(R"(,"detail":"say \"hi\""})"));
    EXPECT_THAT(log.take(), ::testing::HasSubstr("window_id=7 detail=say \"hi\" timestamp_ms="));
  });
}

}  // namespace
}  // namespace ravu::native::testing
