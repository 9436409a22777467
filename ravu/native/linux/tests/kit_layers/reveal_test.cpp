/*
 * Tests how a "when" node shows and hides its children. With "reveal" it animates its height and
 * opacity and unmounts the children once it has closed; with "keep" they stay mounted while
 * hidden. Each test builds the same column with revealing() and sets "shown" on node 3, either at
 * creation or later. Checks made right after apply() cover what must change at once, and waits
 * cover what takes frames or layout.
 */
#include <gtest/gtest.h>

#include "ravu/native/linux/tests/kit_layers/layers.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A column with a heading and a "when" of the props given holding two texts; the column's gap is
// `gap`.
std::string revealing(std::string_view when_props, std::string_view gap = "none") {
  // Node 3 is the one the tests change. It listens for "built", so building its children can be
  // counted.
  return ops_of(
      {kRootOp, create_op(1, 0, "column", std::format(R"({{"gap":"{}"}})", gap), R"("id":"col")"),
       create_op(2, 1, "text", R"({"text":"Heading"})"),
       create_op(3, 1, "when", when_props, R"("id":"when","events":["built"])", 1),
       create_op(4, 3, "text", R"({"text":"First line"})", R"("id":"a")"),
       create_op(5, 3, "text-field", R"({"text":"draft","label":"Note"})", R"("id":"field")", 1)});
}

int height_of(WindowDriver& driver, std::string_view ref) {
  return gtk_widget_get_height(driver.find(ref)->outer.get());
}

TEST(RevealKind, ItGrowsOpenAndShutAndKeepsItsChildrenUntilItHasClosed) {
  run_application([] {
    Animations animations(true);
    WindowDriver driver(400, 300);
    driver.apply(revealing(R"({"reveal":true,"shown":false})"));
    ASSERT_TRUE(driver.wait_shown());
    // A "when" that starts hidden does not build its children, so nothing is mounted and nothing
    // reported.
    EXPECT_FALSE(driver.find("a")->mounted);
    EXPECT_TRUE(driver.events("built").empty());

    driver.apply(R"([{"op":"set","node":3,"props":{"shown":true}}])");
    // The children are built and reported within apply(), before the first frame of the animation.
    EXPECT_EQ(driver.events("built").size(), 1u);
    ASSERT_TRUE(driver.find("a")->mounted);
    // The full height is measured on the container inside, at the window's width of 400, because
    // the outer widget's height is the very thing that is being animated.
    int natural = 0;
    gtk_widget_measure(driver.find("when")->container.get(), GTK_ORIENTATION_VERTICAL, 400, nullptr,
                       &natural, nullptr, nullptr);
    // On its way the reveal is partly open and partly opaque.
    ASSERT_TRUE(driver.wait_for([&] {
      int height = height_of(driver, "when");
      return height > 0 && height < natural;
    }));
    EXPECT_LT(gtk_widget_get_opacity(driver.find("when")->outer.get()), 1);
    ASSERT_TRUE(driver.wait_for([&] { return height_of(driver, "when") == natural; }));

    driver.apply(R"([{"op":"set","node":3,"props":{"shown":false}}])");
    // The children stay mounted while it closes, so there is content left to shrink, but they are
    // insensitive at once and cannot be used on the way out.
    EXPECT_TRUE(driver.find("a")->mounted);
    EXPECT_FALSE(gtk_widget_get_sensitive(driver.find("when")->container.get()));
    ASSERT_TRUE(driver.wait_for([&] { return !driver.find("a")->mounted; }));
    EXPECT_FALSE(gtk_widget_get_visible(driver.find("when")->outer.get()));
    // Closing is not a build, so the count is still the 1 from opening.
    EXPECT_EQ(driver.events("built").size(), 1u);
  });
}

TEST(RevealKind, TurningBackHalfwayShrinksFromWhereItIs) {
  run_application([] {
    Animations animations(true);
    WindowDriver driver(400, 300);
    driver.apply(revealing(R"({"reveal":true,"shown":false})"));
    ASSERT_TRUE(driver.wait_shown());
    driver.apply(R"([{"op":"set","node":3,"props":{"shown":true}}])");
    // Lets the opening get a few pixels on its way, so that there is some height to shrink from.
    ASSERT_TRUE(driver.wait_for([&] { return height_of(driver, "when") > 4; }));
    driver.apply(R"([{"op":"set","node":3,"props":{"shown":false}}])");
    // Read before any further frame: a height still above 0 shows that the turn did not snap it
    // shut.
    int turned = height_of(driver, "when");
    EXPECT_GT(turned, 0);
    int last = turned;
    // The wait ends in two ways: the height grew, or the child was unmounted. Heights of 9, 7, 7,
    // 10 end it at 10 with "a" still mounted, so it is the last check of the test that tells a
    // bounce from a steady close.
    bool shrank_steadily = driver.wait_for([&] {
      int now = driver.find("a")->mounted ? height_of(driver, "when") : 0;
      if (now > last) return true;
      last = now;
      return !driver.find("a")->mounted;
    });
    ASSERT_TRUE(shrank_steadily);
    EXPECT_FALSE(driver.find("a")->mounted);
  });
}

TEST(RevealKind, WithoutAnimationsItJumpsAndAShownOneReportsItWasBuilt) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(400, 300);
    driver.apply(revealing(R"({"reveal":true,"shown":true})"));
    // Checked before the window is shown: a "when" created with "shown" reports its build during
    // apply().
    EXPECT_EQ(driver.events("built").size(), 1u);
    ASSERT_TRUE(driver.wait_shown());
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(driver.find("when")->outer.get()), 1);
    driver.apply(R"([{"op":"set","node":3,"props":{"shown":false}}])");
    // With animations off there is no closing phase, so the children are gone when apply()
    // returns.
    EXPECT_FALSE(driver.find("a")->mounted);
    EXPECT_FALSE(gtk_widget_get_visible(driver.find("when")->outer.get()));
  });
}

TEST(KeptKind, AHiddenFieldKeepsItsWidgetAndLosesTheFocus) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(400, 300);
    driver.apply(revealing(R"({"keep":true,"shown":true})"));
    ASSERT_TRUE(driver.wait_shown());
    auto* field = driver.find("field")->inner.get();
    ASSERT_TRUE(gtk_widget_grab_focus(field));
    auto* root = GTK_ROOT(driver.window());
    // An entry passes the focus on to a text widget inside it, so the focus may be on the field or
    // on one of its descendants.
    ASSERT_TRUE(gtk_widget_is_ancestor(gtk_root_get_focus(root), field) ||
                gtk_root_get_focus(root) == field);

    driver.apply(R"([{"op":"set","node":3,"props":{"shown":false}}])");
    EXPECT_TRUE(driver.find("field")->mounted);
    // The same pointer means that the field was neither destroyed nor made anew, which is what
    // keeps its state.
    EXPECT_EQ(driver.find("field")->inner.get(), field);
    auto* focus = gtk_root_get_focus(root);
    // Where the focus goes is left open; it only must not stay in the field, where typing would
    // reach a hidden control.
    EXPECT_TRUE(focus == nullptr || (focus != field && !gtk_widget_is_ancestor(focus, field)));
    // Kept children are still in the widget tree, so pointer input has to be switched off for them
    // as well.
    EXPECT_FALSE(gtk_widget_get_can_target(driver.find("a")->outer.get()));
    ASSERT_TRUE(driver.wait_for([&] { return height_of(driver, "when") == 0; }));

    driver.apply(R"([{"op":"set","node":3,"props":{"shown":true}}])");
    EXPECT_EQ(driver.find("field")->inner.get(), field);
    EXPECT_TRUE(driver.wait_for([&] { return height_of(driver, "a") > 0; }));
    EXPECT_TRUE(gtk_widget_get_can_target(driver.find("a")->outer.get()));
  });
}

TEST(KeptKind, AHiddenKeptNodeLeavesNoGapInASpacedBox) {
  run_application([] {
    Animations animations(false);
    // Without spacing the kept widget stays, at no size; with spacing it goes, gap and all.
    for (auto [gap, stays] : {std::pair{"none", true}, std::pair{"section", false}}) {
      WindowDriver driver(400, 300);
      // Gives the gap named "section" 12 pixels. A visible child of no height would still add
      // those 12 to the column, which is why the kept widget has to become invisible there.
      driver.apply(R"([{"op":"design","mode":"native","metrics":{"values":{"gap.section":12}}}])");
      driver.apply(revealing(R"({"keep":true,"shown":false})", gap));
      ASSERT_TRUE(driver.wait_shown());
      auto* kept = driver.find("when")->outer.get();
      EXPECT_EQ(gtk_widget_get_visible(kept), stays) << gap;
      // Holds for both gaps: even when the widget is invisible, its children stay mounted.
      EXPECT_TRUE(driver.find("a")->mounted);
      if (stays) {
        EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_get_height(kept) == 0; }));
      }
    }
  });
}

}  // namespace
}  // namespace ravu::native::testing
