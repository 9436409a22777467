/*
 * Tests the registry of native windows and the calls that create, show, size, theme and close
 * them. Each window is known by its id, and the framework records what is reported about it, which
 * the tests read back by kind and window. Some effects are there when a call returns, such as
 * registering and closing; others, such as mapping and sizing, need the main loop to turn and are
 * waited for. The bodies run inside run_application, except where a window is asked for before the
 * application is running.
 */
#include "ravu/native/linux/bridge/windows.hpp"

#include <gtest/gtest.h>

#include "ravu/native/linux/bridge/host.hpp"
#include "ravu/native/linux/bridge/state.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/framework.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;

// Gives the new window's id, or -1 when none is created now. The generation is the number that
// native UI calls have to repeat to reach this window.
int native_window(int width = 320, int height = 200, bool resizable = true,
                  std::uint64_t generation = 1) {
  return GtkCreateNativeWindow(0, 0, width, height, "test", true, resizable, false, nullptr, "host",
                               generation);
}

// False for an unknown id as well as for a window that isn't mapped.
bool shown(int id) {
  auto* entry = find_window(id);
  return entry != nullptr && gtk_widget_get_mapped(GTK_WIDGET(entry->window));
}

TEST(Windows, TheRegistryHoldsSixtyFourAndRefusesMoreWithoutTouchingThem) {
  run_application([] {
    std::vector<int> ids;
    ids.reserve(max_windows);
    for (int i = 0; i < max_windows; ++i) ids.push_back(native_window());
    clear_log();
    int refused = native_window();
    EXPECT_EQ(refused, -1);
    // Ids are handed out in sequence, so the refused window would have had the one after the last.
    EXPECT_TRUE(logged_contains(std::format(
        "[ravu] Window registry full (max 64), cannot create window {}", ids.back() + 1)));
    EXPECT_EQ(registered_windows(), ids);
    // The refused attempt used its id up.
    EXPECT_EQ(native_window(), -1);
    GtkCloseWindow(ids[0]);
    // Two refusals used up two ids: if the last window had 64, they took 65 and 66 and this one
    // gets 67. The freed id is not given out again.
    EXPECT_EQ(native_window(), ids.back() + 3);
  });
}

TEST(Windows, DestroyingAWindowMovesTheLastIntoItsSlot) {
  run_application([] {
    int a = native_window(), b = native_window(), c = native_window();
    GtkCloseWindow(a);
    // The last entry fills the gap, so a, b, c becomes c, b: the registry doesn't keep the order
    // of creation.
    EXPECT_EQ(registered_windows(), (std::vector<int>{c, b}));
    // GtkCloseWindow doesn't ask first: there is no "close_requested" before "destroyed".
    EXPECT_EQ(framework().names("window", a), std::vector<std::string>{"destroyed"});
  });
}

TEST(Windows, ACloseRequestIsAnsweredByTheFramework) {
  run_application([] {
    int kept = native_window(), closed = native_window();
    framework().prevent_close.insert(kept);
    // 0 means the framework kept the window and 1 that it is closed. An unknown id counts as
    // closed too.
    EXPECT_EQ(GtkRequestWindowClose(kept), 0);
    EXPECT_EQ(GtkRequestWindowClose(closed), 1);
    EXPECT_EQ(GtkRequestWindowClose(9999), 1);
    EXPECT_EQ(framework().names("window", kept), std::vector<std::string>{"close_requested"});
    EXPECT_EQ(framework().names("window", closed),
              (std::vector<std::string>{"close_requested", "destroyed"}));
    EXPECT_EQ(registered_windows(), std::vector<int>{kept});
  });
}

TEST(Windows, AWindowWaitingWithoutTimeOutShowsWhenContentIsReady) {
  run_application([] {
    int id = native_window();
    // With 0 there is no time limit, so the window stays hidden until GtkWindowContentReady.
    GtkShowWindowWhenReady(id, 0);
    pump(100ms);
    EXPECT_FALSE(shown(id));
    GtkWindowContentReady(id);
    EXPECT_TRUE(wait_until([&] { return shown(id); }));
    auto timing = framework().of("emit");
    EXPECT_TRUE(std::ranges::any_of(timing, [](const Call& call) {
      return call.payload.contains(R"("name":"first-native-show")") &&
             call.payload.contains(R"("detail":"ready")");
    }));
    // The visibility event is the last one sent, after the timing event for the first show.
    EXPECT_EQ(framework().of("emit").back().payload, R"({"visible":true})");
  });
}

TEST(Windows, AFirstShowTimesOutWithoutContent) {
  run_application([] {
    int id = native_window();
    // The content never becomes ready here, so only the 50 ms limit can show the window and end
    // the pending state.
    GtkShowWindowWhenReady(id, 50);
    EXPECT_TRUE(wait_until([&] { return shown(id); }, 2s));
    EXPECT_FALSE(find_window(id)->show_pending);
  });
}

TEST(Windows, QueriesOfUnknownWindowsAnswerTheirDefaults) {
  run_application([] {
    int width = 5, height = 5;
    EXPECT_FALSE(GtkGetWindowSize(42, &width, &height));
    // The one query here that answers true for an unknown window; the others answer false.
    EXPECT_TRUE(GtkWindowCanMinimize(42));
    EXPECT_FALSE(GtkIsWindowVisible(42));
    EXPECT_FALSE(GtkIsMenuBarVisible(42));
    EXPECT_FALSE(GtkGetWindowPosition(42, &width, &height));
    // Changes to an unknown id do nothing and must not send the framework an event either.
    GtkShowWindow(42);
    GtkSetWindowTitle(42, "nothing");
    EXPECT_TRUE(framework().of("emit").empty());
  });
}

TEST(Windows, SizesAreRecordedAndAZeroWidthIsUnset) {
  run_application([] {
    int id = native_window(300, 200);
    int width = 0, height = 0;
    EXPECT_TRUE(GtkGetWindowSize(id, &width, &height));
    EXPECT_EQ(std::pair(width, height), std::pair(300, 200));
    // Each side is tracked by itself: the 0 marks only the width as unset, and 250 is kept as the
    // height. The size query needs both, so it then fails as a whole.
    GtkSetWindowSize(id, 0, 250);
    EXPECT_TRUE(find_window(id)->width_unset);
    EXPECT_FALSE(find_window(id)->height_unset);
    EXPECT_FALSE(GtkGetWindowSize(id, &width, &height));
  });
}

TEST(Windows, AResizableWindowIsHeldToItsMaximumWidth) {
  run_application([] {
    int id = native_window(900, 300);
    // The window was made 900 wide, so the limit has to bring it down to 800, not merely stop
    // later growth.
    GtkSetWindowMaxSize(id, 800, 0);
    GtkShowWindow(id);
    ASSERT_TRUE(wait_until([&] {
      int width = 0, height = 0;
      GtkGetWindowSize(id, &width, &height);
      return width == 800;
    }));
    // Without an event recorded, the loop below would have nothing to look at and would pass for
    // no reason.
    ASSERT_TRUE(wait_until([&] { return !framework().names("window", id).empty(); }));
    for (const auto& call : framework().of("window")) {
      // The width before the limit must not be reported even for a moment.
      if (call.name == "resized") EXPECT_FALSE(call.payload.contains("900")) << call.payload;
    }
    EXPECT_TRUE(wait_until([&] {
      return std::ranges::any_of(framework().of("window"), [](const Call& call) {
        // Only the width is compared; the height that follows it is left open.
        return call.name == "resized" && call.payload.starts_with(R"({"width":800,)");
      });
    }));
  });
}

TEST(Windows, NativeUiStateIsKeyedByGeneration) {
  // Counts through a pointer to the test's own variable, because the state itself is handed over
  // to the window.
  struct State : NativeUiState {
    int* syncs;
    explicit State(int* count) : syncs(count) {}
    void sync_bars() override { ++*syncs; }
  };
  run_application([] {
    int syncs = 0;
    int id = native_window(320, 200, true, 7);
    const char* host_string = nullptr;
    // Outputs the caller doesn't want may be null.
    EXPECT_TRUE(ravu_linux_native_ui_host(id, 7, nullptr, nullptr, nullptr, &host_string));
    EXPECT_STREQ(host_string, "host");
    EXPECT_FALSE(ravu_linux_native_ui_host(id, 8, nullptr, nullptr, nullptr, nullptr));
    std::unique_ptr<NativeUiState> state = std::make_unique<State>(&syncs);
    // A refused call has to leave the pointer with the caller, since the same state is offered
    // again on the next line and must still be there.
    EXPECT_FALSE(ravu_linux_native_ui_set_state(id, 8, state));
    EXPECT_TRUE(ravu_linux_native_ui_set_state(id, 7, state));
    std::unique_ptr<NativeUiState> second = std::make_unique<State>(&syncs);
    // A window holds one state for its generation; a second is refused and doesn't replace the
    // first.
    EXPECT_FALSE(ravu_linux_native_ui_set_state(id, 7, second));
    EXPECT_NE(ravu_linux_native_ui_state(id, 7), nullptr);
    GtkSetWindowDecorations(id, false);
    EXPECT_EQ(syncs, 1);
  });
}

TEST(Windows, TheThemeRestylesOpenWindowsLive) {
  run_application([] {
    // The style manager is shared by the whole process, so a theme set through one window shows in
    // its dark flag.
    auto* manager = adw_style_manager_get_default();
    int id = native_window();
    GtkShowWindow(id);
    auto* window = GTK_WIDGET(find_window(id)->window);
    // 2 is dark, 1 is light and 3 goes back to the default scheme.
    GtkSetWindowTheme(id, 2);
    ASSERT_TRUE(wait_until([&] { return adw_style_manager_get_dark(manager); }));
    // The flag changes before the window is drawn again, so the new colours need some turns of the
    // loop before they are measured.
    pump(100ms);
    double dark = mean_luminance(window);
    GtkSetWindowTheme(id, 1);
    ASSERT_TRUE(wait_until([&] { return !adw_style_manager_get_dark(manager); }));
    pump(100ms);
    double light = mean_luminance(window);
    EXPECT_LT(dark, 0.3);
    EXPECT_GT(light, 0.7);
    GtkSetWindowTheme(id, 3);
    EXPECT_EQ(adw_style_manager_get_color_scheme(manager), ADW_COLOR_SCHEME_DEFAULT);
  });
}

TEST(Windows, CreationBeforeRegistrationIsDeferredToActivation) {
  ensure_display();
  ASSERT_TRUE(GtkApplicationLoad(application_id));
  // The application is loaded but not yet running, so both requests give -1 although one will be
  // carried out later.
  EXPECT_EQ(native_window(), -1);
  EXPECT_EQ(native_window(111, 111), -1);
  std::vector<int> during;
  run_application([&] { during = registered_windows(); });
  auto deferred = framework().of("deferred");
  // Two requests leave one window: they don't add up. Its id becomes known only through this
  // "deferred" call.
  ASSERT_EQ(deferred.size(), 1u);
  EXPECT_EQ(during, std::vector<int>{deferred[0].window});
}

TEST(Windows, OpeningAndDestroyingAHundredTimesLeavesNothingBehind) {
  run_application([] {
    for (int round = 0; round < 100; ++round) {
      int id = native_window();
      ASSERT_GT(id, 0);
      GtkShowWindow(id);
      if (round % 2 == 0) GtkSetWindowTitle(id, "shown");
      // The loop isn't turned here between showing and closing, so work still waiting for a window
      // has to cope with its being gone.
      GtkCloseWindow(id);
    }
    EXPECT_TRUE(registered_windows().empty());
    // Closing has to give back the focus count as well, or it would drift upward with every round.
    EXPECT_EQ(host().focused_windows, 0);
  });
}

}  // namespace
}  // namespace ravu::native::testing
