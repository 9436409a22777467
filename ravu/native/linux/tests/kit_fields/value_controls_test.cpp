/*
 * Puts a slider and a meter through their paces and checks how each turns a raw number into what
 * it shows. Each test builds one node from JSON ops in a window of its own, acts on it or sets its
 * props through the driver, then reads back the text, the change events or the style classes. The
 * slider's steps build on one another: the refused second Home and the final event count depend on
 * the position and events left by the steps before.
 */
#include <string>

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

TEST(Slider, SelectSnapsToTheStepMarksReachedTicksAndRefusesOutOfRange) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "slider", R"({"min":0,"max":10,"step":2.5,"ticks":true})",
                                   R"("id":"size")")}));
    ASSERT_TRUE(driver.wait_shown());
    // 6.2 is 2.48 steps of 2.5 above the minimum, so it settles on the nearest whole step: 2
    // steps, which is 5.
    EXPECT_EQ(driver.act("size", "select", json::Object{{"values", json::Array{"6.2"}}}),
              std::nullopt);
    EXPECT_EQ(driver.read("size").value, "5");
    auto changes = driver.events("change");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(json::write(*nodes::member(changes[0], "value")), "5");
    int reached = 0, marks = 0;
    for (auto* child = gtk_widget_get_first_child(driver.find("size")->inner.get());
         child != nullptr; child = gtk_widget_get_next_sibling(child)) {
      if (std::string_view(gtk_widget_get_css_name(child)) != "marks") continue;
      for (auto* mark = gtk_widget_get_first_child(child); mark != nullptr;
           mark = gtk_widget_get_next_sibling(mark)) {
        ++marks;
        // The class check gives 1 or 0, so adding it counts the reached marks. The marks stand at
        // 0, 2.5, 5, 7.5 and 10; at value 5 the first three are reached, the one at the value
        // itself included.
        reached += gtk_widget_has_css_class(mark, "ravu-reached");
      }
    }
    EXPECT_EQ(marks, 5);
    EXPECT_EQ(reached, 3);
    EXPECT_EQ(driver.act("size", "select", json::Object{{"values", json::Array{"12"}}}),
              "select value '12' is outside 0 to 10");
    EXPECT_EQ(driver.act("size", "select", json::Object{{"values", json::Array{"ten"}}}),
              "select takes one number");
    EXPECT_EQ(driver.act("size", "key", json::Object{{"key", "Home"}}), std::nullopt);
    // The first Home went from 5 to 0. From there Home has nowhere to go, and that is answered
    // with an error, not with silence.
    EXPECT_EQ(driver.act("size", "key", json::Object{{"key", "Home"}}),
              "ref 'size' cannot move its slider");
    driver.apply(R"([{"op":"set","node":1,"seq":9,"props":{"value":7.5}}])");
    EXPECT_EQ(driver.read("size").value, "7.5");
    // The two events come from the select and the first Home. Neither the refused acts nor the
    // value set by an op adds one.
    EXPECT_EQ(driver.events("change").size(), 2u);
  });
}

TEST(Meter, ShowsTheClampedFractionInAKnownTone) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, create_op(1, 0, "meter", R"({"value":0.456,"tone":"info"})",
                                            R"("id":"quota")")}));
    auto* bar = driver.find("quota")->inner.get();
    // 0.456 is 45.6 percent, shown rounded to a whole number.
    EXPECT_EQ(driver.read("quota").value, "46%");
    EXPECT_TRUE(gtk_widget_has_css_class(bar, "ravu-meter-accent"));
    // 1.2 is more than full and is shown as 100%. The new tone also has to take the old tone's
    // class away, or both would style the bar.
    driver.apply(R"([{"op":"set","node":1,"props":{"value":1.2,"tone":"danger"}}])");
    EXPECT_EQ(driver.read("quota").value, "100%");
    EXPECT_TRUE(gtk_widget_has_css_class(bar, "ravu-meter-danger"));
    EXPECT_FALSE(gtk_widget_has_css_class(bar, "ravu-meter-accent"));
  });
}

}  // namespace
}  // namespace ravu::native::testing
