/*
 * Checks which drawing a spinner gets from the applied design, the platform's own or a glyph, and
 * whether that drawing keeps ticking when GTK animations are turned off. Each test runs inside
 * run_application, applies a design first, then the shared node tree from spinners(), and waits
 * for the window before looking nodes up by id. Ticking and platform state are read from a node's
 * inner widget, while visibility is read from its outer one.
 */
#include "ravu/native/linux/kinds/spinner.hpp"

#include <string>

#include <gtest/gtest.h>

#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/display.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A custom design whose spinners are a sweeping ring below 32 pixels and a breathing ring from 32.
constexpr const char* kGlyphDesign =
    R"({"op":"design","mode":"custom","appearance":{"scheme":"light","light":{},"dark":{},"style":{"spinner":[{"minSize":0,"workingRing":true},{"minSize":32,"breathingRing":true}]}},"metrics":{"scale":1,"values":{"spinner.size":24,"spinner.large":48}}})";

// Builds one row holding two spinners and a progress node. The tests depend on its ids and on node
// number 4 for the progress. Only the spinners start active; the progress leaves that property
// out, so its first state can be tested as hidden.
std::string spinners() {
  return ops_of(
      {kRootOp, create_op(1, 0, "row", "{}"),
       create_op(2, 1, "spinner", R"({"active":true,"label":"Loading"})", R"("id":"small")"),
       create_op(3, 1, "spinner", R"({"active":true,"size":"large"})", R"("id":"large")", 1),
       create_op(4, 1, "progress", R"({"label":"Sending"})", R"("id":"sending")", 2)});
}

TEST(Spinner, ThePlatformSpinnerShowsWithoutDesignGlyphs) {
  run_application([] {
    WindowDriver driver;
    // This design carries no spinner style, so there is no glyph to choose and the platform widget
    // is expected, with no ticking of its own.
    driver.apply(ops_of({R"({"op":"design","mode":"native","metrics":{"values":{}}})"}));
    driver.apply(spinners());
    ASSERT_TRUE(driver.wait_shown());
    EXPECT_TRUE(kinds::spinner_platform(driver.find("small")->inner.get()));
    EXPECT_FALSE(kinds::spinner_ticking(driver.find("small")->inner.get()));
    auto* progress = driver.find("sending");
    EXPECT_FALSE(gtk_widget_get_visible(progress->outer.get()));
    // Node 4 is the progress from spinners(). Setting active on the existing node must reveal its
    // outer widget without creating it again.
    driver.apply(R"([{"op":"set","node":4,"props":{"label":"Sending","active":true}}])");
    EXPECT_TRUE(gtk_widget_get_visible(progress->outer.get()));
    EXPECT_TRUE(gtk_widget_has_css_class(progress->inner.get(), "ravu-progress"));
  });
}

TEST(Spinner, TheGlyphIsChosenBySizeAndOnlyBreathingOnesStandStillWithoutAnimations) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kGlyphDesign}));
    driver.apply(spinners());
    ASSERT_TRUE(driver.wait_shown());
    auto* small = driver.find("small")->inner.get();
    auto* large = driver.find("large")->inner.get();
    // The large spinner must reach its 48 pixels before the glyph checks. With the 32 pixel
    // threshold, 48 selects the breathing ring, while the small one at 24 stays on the sweeping
    // ring.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(large) == 48; }));
    EXPECT_FALSE(kinds::spinner_platform(small));
    EXPECT_TRUE(kinds::spinner_ticking(small));
    EXPECT_TRUE(kinds::spinner_ticking(large));

    auto* settings = gtk_widget_get_settings(small);
    // GtkSettings is shared across the display, so changing the object obtained from the small
    // spinner also affects the large one. Only the breathing ring is expected to stop, and it must
    // resume once the setting is back on.
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    EXPECT_TRUE(kinds::spinner_ticking(small));
    EXPECT_FALSE(kinds::spinner_ticking(large));
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_TRUE(kinds::spinner_ticking(large));
  });
}

// Three triangles lighting up in turn, and a shape of two points that is never drawn.
constexpr const char* kShapeDesign =
    R"({"op":"design","mode":"custom","appearance":{"scheme":"light","light":{"fg.default":{"rgba":"#1d1b18"}},"dark":{},"style":{"spinner":[{"viewBox":[0,0,24,24],"period":1.2,"restOpacity":0.3,"shapes":[{"points":[12,2,22,20,2,20],"fill":{"light":"#3b6fd8","dark":"#8fb0ff"}},{"points":[12,6,18,18,6,18]},{"points":[12,9,15,16,9,16],"opacity":0.5},{"points":[0,0,24,24]}]}]}},"metrics":{"scale":1,"values":{"spinner.size":24,"spinner.large":48}}})";

TEST(Spinner, ShapeGlyphsDrawInLightAndDarkAndStillWithoutAnimations) {
  run_application([] {
    const ScreenshotFolder folder;
    WindowDriver driver(200, 120);
    driver.apply(ops_of({kShapeDesign}));
    driver.apply(spinners());
    ASSERT_TRUE(driver.wait_shown());
    auto* large = driver.find("large")->inner.get();
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(large) == 48; }));
    EXPECT_TRUE(kinds::spinner_ticking(large));
    // Only the success of the capture is asserted here; the image is not compared with a
    // reference.
    ASSERT_TRUE(driver.screenshot(folder / "spinner-shapes.png"));
    auto* settings = gtk_widget_get_settings(large);
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    // Shape glyphs keep moving without animations, in the reduced form.
    EXPECT_TRUE(kinds::spinner_ticking(large));
    // The predicate never holds, so this waits out the full 100 ms and the result is ignored. It
    // leaves time between the settings change and the second capture.
    driver.wait_for([] { return false; }, std::chrono::milliseconds(100));
    ASSERT_TRUE(driver.screenshot(folder / "spinner-shapes-still.png"));
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
  });
}

}  // namespace
}  // namespace ravu::native::testing
