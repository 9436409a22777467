/*
 * Opens a real window on a column whose "page" prop turns between two pages, and checks the zoom
 * that plays between them. A batch of ops changes the page, and zoom_play() then gives a copy of
 * the animation's state, so the tests read it again after each change. Where movement is expected,
 * a test first waits until the window has painted, because a page change plays only on a widget
 * that has. Times are frame clock times in microseconds, and a start time of 0 means that no frame
 * has been counted yet.
 */
#include "ravu/native/linux/kinds/zoom.hpp"

#include <gtest/gtest.h>

#include "ravu/native/linux/tests/kit_layers/layers.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using kinds::zoom_of;
using kinds::zoom_play;

// A paged column: a heading above a "match" of two pages, each with a title that glides.
std::string paged() {
  // The column's "page" and the match's "value" both start as "list", so node 4 is the page shown
  // first. The title has the same text and the same "glide" name on both pages.
  return ops_of(
      {kRootOp, create_op(1, 0, "column", R"({"page":"list","gap":"none"})", R"("id":"pages")"),
       create_op(2, 1, "text", R"({"text":"Mail","style":"heading"})", R"("id":"heading")"),
       create_op(3, 1, "match", R"({"value":"list","grow":1})", "", 1),
       create_op(4, 3, "column", R"({"case":"list"})", R"("id":"list")"),
       create_op(5, 4, "text", R"({"text":"Quarterly report","glide":"subject"})"),
       create_op(6, 4, "text", R"({"text":"Tables for Tuesday"})", "", 1),
       create_op(7, 3, "column", R"({"case":"message"})", R"("id":"message")", 1),
       create_op(8, 7, "text", R"({"text":"Quarterly report","glide":"subject","style":"title"})"),
       create_op(9, 7, "text", R"({"text":"The figures are attached."})", "", 1)});
}

// Sets the page on the column and the value on the match in one batch, so the transition and the
// switch arrive together. The transition is a raw JSON member pasted in after a comma, so it must
// not be empty: "zoom":"out" with the page "list" gives the props {"page":"list","zoom":"out"}.
std::string turn_to(std::string_view page, std::string_view transition) {
  return std::format(
      R"([{{"op":"set","node":1,"props":{{"page":"{0}",{1}}}}},{{"op":"set","node":3,"props":{{"value":"{0}"}}}}])",
      page, transition);
}

// The tree of paged() must be applied first, as the result of find() is used unchecked.
GtkWidget* zoom(WindowDriver& driver) { return zoom_of(*driver.find("pages")); }

// The widget must be realized, since GTK gives no frame clock before that.
gint64 frame_time(GtkWidget* widget) {
  return gdk_frame_clock_get_frame_time(gtk_widget_get_frame_clock(widget));
}

bool painted_once(WindowDriver& driver) {
  // Two frames after showing: the zoom widget has drawn its page.
  auto* widget = zoom(driver);
  auto* clock = gtk_widget_get_frame_clock(widget);
  auto first = gdk_frame_clock_get_frame_counter(clock);
  // If the counter stands at 7, this waits for 9, so that frame 8 has run as a whole, whatever
  // part of frame 7 was already over.
  return driver.wait_for([&] { return gdk_frame_clock_get_frame_counter(clock) > first + 1; });
}

TEST(ZoomTransition, APageChangePlaysOnlyWithADirectionOnAPaintedMappedWidget) {
  run_application([] {
    Animations animations(true);
    WindowDriver driver(400, 300);
    driver.apply(paged());
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_NE(zoom(driver), nullptr);
    EXPECT_FALSE(zoom_play(zoom(driver)).playing);  // The first page never animates.
    ASSERT_TRUE(painted_once(driver));

    // Without "zoom" or "through" the page switches at once.
    driver.apply(turn_to("message", R"("zoom":"none")"));
    EXPECT_FALSE(zoom_play(zoom(driver)).playing);

    // The turn before this one left "message" showing, so going back to "list" is a real change.
    driver.apply(turn_to("list", R"("zoom":"out")"));
    auto play = zoom_play(zoom(driver));
    EXPECT_TRUE(play.playing);
    EXPECT_TRUE(play.out);
    EXPECT_TRUE(driver.find("list")->mounted);  // The live page is the new one at once.
    EXPECT_FALSE(driver.find("message")->mounted);
    // The play has to end here, or the next check could see what is left of it.
    ASSERT_TRUE(driver.wait_for([&] { return !zoom_play(zoom(driver)).playing; }));

    {
      // Animations are off for this block alone, so even a change with a direction must switch at
      // once.
      Animations off(false);
      driver.apply(turn_to("message", R"("zoom":"in")"));
      EXPECT_FALSE(zoom_play(zoom(driver)).playing);
    }
  });
}

TEST(ZoomTransition, ReversingHalfwayContinuesFromTheMirroredPoint) {
  run_application([] {
    Animations animations(true);
    WindowDriver driver(400, 300);
    driver.apply(paged());
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(painted_once(driver));
    auto* widget = zoom(driver);
    driver.apply(turn_to("message", R"("zoom":"in")"));
    // The start time stays 0 until the animation gets its first frame; after that, at least 30 ms
    // must pass so that there is some way to go back.
    ASSERT_TRUE(driver.wait_for([&] {
      auto play = zoom_play(widget);
      return play.start_time != 0 && frame_time(widget) - play.start_time >= 30'000;
    }));
    auto started = zoom_play(widget).start_time;
    // Read right before the change, with no main loop turn in between, because the expected start
    // time is worked out from it.
    auto now = frame_time(widget);
    // The play lasts 240 ms, and past that there would be nothing left to reverse.
    ASSERT_LT(now - started, 240'000);
    // Turned back after 30 ms, the new play must count as 210 ms old, which leaves 30 ms for the
    // way back.
    driver.apply(turn_to("list", R"("zoom":"out")"));
    auto play = zoom_play(widget);
    ASSERT_TRUE(play.playing);
    EXPECT_TRUE(play.out);
    // As far from the end as it had come from the start: elapsed e turns into 240 ms - e.
    EXPECT_EQ(now - play.start_time, 240'000 - (now - started));
    EXPECT_TRUE(driver.wait_for([&] { return !zoom_play(widget).playing; }));
  });
}

TEST(ZoomTransition, ThePageBodyIsWhatTheMatchShowsAndNotTheHeading) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(400, 300);
    driver.apply(paged());
    ASSERT_TRUE(driver.wait_shown());
    auto* widget = zoom(driver);
    auto* list = driver.find("list")->outer.get();
    // Before the first layout the height is 0 and the bounds would mean nothing.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_height(list) > 0; }));
    auto body = kinds::zoom_body(widget);
    ASSERT_TRUE(body.has_value());
    auto expected = bounds_in(list, widget);
    EXPECT_FLOAT_EQ(body->origin.y, expected.origin.y);
    EXPECT_FLOAT_EQ(body->size.height, expected.size.height);
    EXPECT_GT(body->origin.y, 0);  // Below the heading.
  });
}

TEST(ZoomTransition, AThroughChangeWhileOneRunsStartsAgainFromTheFrameOnScreen) {
  run_application([] {
    Animations animations(true);
    WindowDriver driver(400, 300);
    driver.apply(paged());
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(painted_once(driver));
    auto* widget = zoom(driver);
    driver.apply(turn_to("message", R"("through":true)"));
    EXPECT_TRUE(zoom_play(widget).through);
    // The first change must have begun to count, otherwise the 0 expected after the second would
    // prove nothing.
    ASSERT_TRUE(driver.wait_for([&] { return zoom_play(widget).start_time != 0; }));
    driver.apply(turn_to("list", R"("through":true)"));
    auto play = zoom_play(widget);
    EXPECT_TRUE(play.playing);
    EXPECT_EQ(play.start_time, 0);  // It counts again from its next frame.
    EXPECT_TRUE(driver.wait_for([&] { return zoom_play(widget).start_time != 0; }));
    EXPECT_TRUE(driver.wait_for([&] { return !zoom_play(widget).playing; }));
  });
}

TEST(ZoomTransition, TheWarmTextureIsDrawnOnceAfterTheFirstFrame) {
  run_application([] {
    WindowDriver driver(400, 300);
    driver.apply(paged());
    ASSERT_TRUE(driver.wait_shown());
    auto* widget = zoom(driver);
    // Two by two pixels of four bytes make 16 bytes, with 8 to a row. The bytes object takes over
    // the allocated block, and the texture holds its own reference to the bytes.
    auto pixels = g_bytes_new_take(g_malloc0(16), 16);
    auto* texture = gdk_memory_texture_new(2, 2, GDK_MEMORY_R8G8B8A8, pixels, 8);
    g_bytes_unref(pixels);
    kinds::zoom_warm(GTK_WIDGET(driver.window()), texture);
    g_object_unref(texture);
    EXPECT_TRUE(zoom_play(widget).warm);
    // The flag is set by the call above and falls only when frames are drawn, so it has to be
    // waited for.
    EXPECT_TRUE(driver.wait_for([&] { return !zoom_play(widget).warm; }));
  });
}

}  // namespace
}  // namespace ravu::native::testing
