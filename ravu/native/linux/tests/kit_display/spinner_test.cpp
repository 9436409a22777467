#include "ravu/native/linux/kinds/spinner.hpp"

#include <string>

#include <gtest/gtest.h>

#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A custom design whose spinners are a sweeping ring below 32 pixels and a breathing ring from 32.
constexpr const char* kGlyphDesign =
    R"({"op":"design","mode":"custom","appearance":{"scheme":"light","light":{},"dark":{},"style":{"spinner":[{"minSize":0,"workingRing":true},{"minSize":32,"breathingRing":true}]}},"metrics":{"scale":1,"values":{"spinner.size":24,"spinner.large":48}}})";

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
    driver.apply(ops_of({R"({"op":"design","mode":"native","metrics":{"values":{}}})"}));
    driver.apply(spinners());
    ASSERT_TRUE(driver.wait_shown());
    EXPECT_TRUE(kinds::spinner_platform(driver.find("small")->inner.get()));
    EXPECT_FALSE(kinds::spinner_ticking(driver.find("small")->inner.get()));
    auto* progress = driver.find("sending");
    EXPECT_FALSE(gtk_widget_get_visible(progress->outer.get()));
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
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(large) == 48; }));
    EXPECT_FALSE(kinds::spinner_platform(small));
    EXPECT_TRUE(kinds::spinner_ticking(small));
    EXPECT_TRUE(kinds::spinner_ticking(large));

    auto* settings = gtk_widget_get_settings(small);
    g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
    EXPECT_TRUE(kinds::spinner_ticking(small));
    EXPECT_FALSE(kinds::spinner_ticking(large));
    g_object_set(settings, "gtk-enable-animations", TRUE, nullptr);
    EXPECT_TRUE(kinds::spinner_ticking(large));
  });
}

}  // namespace
}  // namespace ravu::native::testing
