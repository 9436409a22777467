/*
 * Tests overlay nodes in a row: layers centred over the content, dimming layers that cover it, and
 * side panels laid over or beside it, with the focus, Escape and pointer handling that goes with
 * them. Many tests build their tree with stage(), change it through JSON operations, and then
 * compare GTK sizes, opacity, focus and reported events. The Animations object is made before the
 * window in each test, so the setting is in place before any widget exists and outlasts the
 * window. What must be settled when apply() returns is checked directly; what needs layout or
 * input is waited for first.
 */
#include <format>

#include <gtest/gtest.h>

#include "ravu/native/linux/tests/kit_layers/layers.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A row holding a column with a button, and, inside a shown "when", an overlay with the props
// given over it; the overlay's column holds two buttons.
std::string stage(std::string_view overlay_props,
                  std::string_view events = R"("events":["close"])") {
  // The tests address these nodes by number: 4 is the overlay, 8 the "when" around it. With empty
  // `events` the comma before them goes too, so the attributes end cleanly after "id":"layer".
  return ops_of(
      {kRootOp, create_op(1, 0, "row", R"({"align":"stretch"})", R"("id":"stage")"),
       create_op(2, 1, "column", R"({"grow":1})", R"("id":"base")"),
       create_op(3, 2, "button", R"({"label":"Before"})", R"("id":"before")"),
       create_op(8, 1, "when", R"({"shown":true})", "", 1),
       create_op(4, 8, "overlay", overlay_props,
                 std::format(R"("id":"layer"{}{})", events.empty() ? "" : ",", events), 0),
       create_op(5, 4, "column", R"({"gap":"control"})", R"("id":"panel")"),
       create_op(6, 5, "button", R"({"label":"First"})", R"("id":"first")"),
       create_op(7, 5, "button", R"({"label":"Last"})", R"("id":"last")", 1)});
}

int stage_width(WindowDriver& driver) {
  return gtk_widget_get_width(driver.find("stage")->outer.get());
}

// Dimming acts on the parent of the base column's widget, so opacity and content width are read
// one level above the node's own widget.
GtkWidget* base_of(WindowDriver& driver) {
  return gtk_widget_get_parent(driver.find("base")->outer.get());
}

TEST(OverlayKind, APlainDimmingLayerCoversTheRowAndAPlainOneIsCentredAtItsNaturalSize) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(400, 300);
    driver.apply(stage(R"({"dim":true})"));
    ASSERT_TRUE(driver.wait_shown());
    auto* layer = driver.find("layer")->outer.get();
    // A widget has no width before its first layout, and comparing sizes earlier would read zeros.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(layer) > 0; }));
    EXPECT_EQ(gtk_widget_get_width(layer), stage_width(driver));
    // The content behind a fully dimming layer is drawn at 0.4; 1 is its undimmed look.
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(base_of(driver)), 0.4);

    driver.apply(R"([{"op":"set","node":4,"props":{"dim":false}}])");
    // Without dimming the layer drops from the row's full width to its natural one. The strict
    // comparison needs buttons narrower than the window, which these are.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(layer) < stage_width(driver); }));
    int natural = 0;
    gtk_widget_measure(layer, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    EXPECT_EQ(gtk_widget_get_width(layer), natural);
    auto bounds = bounds_in(layer, driver.find("stage")->outer.get());
    // One pixel of tolerance covers the rounding of an odd remainder: a row of 400 and a layer of
    // 101 give 299 / 2 = 149 here, while the exact middle is 149.5.
    EXPECT_NEAR(bounds.origin.x, (stage_width(driver) - natural) / 2, 1);
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(base_of(driver)), 1);
  });
}

TEST(OverlayKind, ALayerThatCannotShrinkWidensItsRowInsteadOfStickingOut) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(400, 300);
    // The row is only as wide as its one button; the layer's two buttons do not wrap.
    driver.apply(ops_of({kRootOp, create_op(1, 0, "column", R"({"align":"start"})"),
                         create_op(2, 1, "row", R"({"align":"stretch"})", R"("id":"stage")"),
                         create_op(3, 2, "button", R"({"label":"Send"})"),
                         create_op(4, 2, "overlay", "{}", R"("id":"layer")", 1),
                         create_op(5, 4, "row", R"({"gap":"control"})"),
                         create_op(6, 5, "button", R"({"label":"Undo the send"})"),
                         create_op(7, 5, "button", R"({"label":"Keep it"})", "", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* layer = driver.find("layer")->outer.get();
    auto* stage = driver.find("stage")->outer.get();
    int minimum = 0;
    gtk_widget_measure(layer, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
    // The minimum is what the two unwrapped buttons need, so a smaller width means that the layout
    // has not yet settled.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(layer) >= minimum; }));
    auto bounds = bounds_in(layer, stage);
    // Both edges are checked, because a centred layer wider than its row sticks out on each side:
    // 200 over a row of 120 would start at -40 and end at 160.
    EXPECT_GE(bounds.origin.x, 0);
    EXPECT_LE(bounds.origin.x + bounds.size.width, gtk_widget_get_width(stage));
    EXPECT_GE(bounds.origin.y, 0);
    EXPECT_LE(bounds.origin.y + bounds.size.height, gtk_widget_get_height(stage));
  });
}

TEST(OverlayKind, ASidePanelsContentTakesTheWholeHeight) {
  run_application([] {
    Animations animations(false);
    // One panel stands beside the content and is not given "open"; the other lies over the content
    // and is opened. Both must fill the height.
    for (const char* props :
         {R"({"side":"end","beside":true})", R"({"side":"start","open":true})"}) {
      WindowDriver driver(400, 300);
      // Gives the height named "stage" the value 200, which the row below refers to. That is far
      // more than one line of text, so a panel left at its natural height would fail the
      // comparison.
      driver.apply(
          R"([{"op":"design","mode":"native","metrics":{"values":{"height.stage":200}}}])");
      driver.apply(ops_of(
          {kRootOp, create_op(1, 0, "row", R"({"height":"stage"})", R"("id":"stage")"),
           create_op(2, 1, "column", R"({"grow":1})"),
           create_op(3, 2, "text", R"({"text":"Mail"})"), create_op(4, 1, "overlay", props, "", 1),
           create_op(5, 4, "column", R"({"card":true})", R"("id":"panel")"),
           create_op(6, 5, "text", R"({"text":"Panel"})")}));
      ASSERT_TRUE(driver.wait_shown());
      auto* stage = driver.find("stage")->outer.get();
      auto* panel = driver.find("panel")->outer.get();
      // Waiting for the full row first keeps the next check from passing on two heights that are
      // both still zero.
      ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_height(stage) >= 200; })) << props;
      EXPECT_TRUE(driver.wait_for([&] {
        return gtk_widget_get_height(panel) == gtk_widget_get_height(stage);
      })) << props
          << ": " << gtk_widget_get_height(panel);
      EXPECT_NEAR(bounds_in(panel, stage).origin.y, 0, 0.5) << props;
    }
  });
}

TEST(OverlayKind, AnOpenDimmingPanelHoldsTheFocusAndGivesItBack) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(400, 300);
    driver.apply(stage(R"({"side":"end","dim":true})"));
    ASSERT_TRUE(driver.wait_shown());
    auto* before = driver.find("before")->inner.get();
    auto* first = driver.find("first")->inner.get();
    auto* last = driver.find("last")->inner.get();
    // Closing must give the focus back to whatever had it at opening, so a control outside the
    // panel takes it first.
    gtk_widget_grab_focus(before);
    EXPECT_FALSE(gtk_widget_get_visible(driver.find("layer")->outer.get()));

    driver.apply(R"([{"op":"set","node":4,"props":{"open":true}}])");
    // Not waited for: the focus has to be inside the panel by the time apply() returns.
    EXPECT_TRUE(gtk_widget_has_focus(first));
    // The layer spans the whole row because it also carries the dimmed area; the panel's own
    // column is only a part of it.
    EXPECT_TRUE(driver.wait_for([&] {
      return gtk_widget_get_width(driver.find("layer")->outer.get()) == stage_width(driver);
    }));
    // Shift+Tab on the first control goes round to the last; Tab from the last to the first.
    ASSERT_TRUE(driver.press_keys("shift+Tab"));
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(last); }));
    ASSERT_TRUE(driver.press_keys("Tab"));
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(first); }));
    // Escape asks for the panel to close, and only asks.
    ASSERT_TRUE(driver.press_keys("Escape"));
    EXPECT_TRUE(driver.wait_for([&] { return driver.events("close").size() == 1; }));
    // The panel still holds the focus after Escape, since the request alone changes nothing; the
    // "open" property stays with the application.
    EXPECT_TRUE(gtk_widget_has_focus(first));

    // This plays the application's answer to the request. With animations off, the focus, the
    // visibility and the opacity are all settled when apply() returns, so none of them is waited
    // for.
    driver.apply(R"([{"op":"set","node":4,"props":{"open":false}}])");
    EXPECT_TRUE(gtk_widget_has_focus(before));
    EXPECT_FALSE(gtk_widget_get_visible(driver.find("layer")->outer.get()));
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(base_of(driver)), 1);
  });
}

TEST(OverlayKind, EscapeIsTakenButReportedOnlyWhenTheNodeListens) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(400, 300);
    // The empty second argument leaves the overlay without any "events", so nobody listens for
    // "close".
    driver.apply(stage(R"({"side":"end","dim":true,"open":true})", ""));
    ASSERT_TRUE(driver.wait_shown());
    // Escape goes to the focused widget, so the key is pressed only once the focus has reached the
    // panel.
    ASSERT_TRUE(
        driver.wait_for([&] { return gtk_widget_has_focus(driver.find("first")->inner.get()); }));
    ASSERT_TRUE(driver.press_keys("Escape"));
    // The predicate never holds, so this simply gives an unwanted report 200 ms to arrive before
    // the list is checked.
    driver.wait_for([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_TRUE(driver.events("close").empty());
  });
}

TEST(OverlayKind, APressOutsideAnOpenPanelAsksToCloseIt) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(400, 300);
    driver.apply(stage(R"({"side":"start","dim":true,"open":true})"));
    ASSERT_TRUE(driver.wait_shown());
    auto* layer = driver.find("layer")->outer.get();
    auto* panel = driver.find("panel")->outer.get();
    // The press below is placed in the layer's coordinates and needs the layer at its full width,
    // or the point could lie outside it.
    ASSERT_TRUE(
        driver.wait_for([&] { return gtk_widget_get_width(layer) == stage_width(driver); }));
    // A start panel sits at the left edge; the dimmed area lies to its right.
    auto bounds = bounds_in(panel, layer);
    EXPECT_NEAR(bounds.origin.x, 0, 0.5);
    // The panel starts at 0, so its width is also its right edge: a panel 120 wide is pressed at
    // 160, which is 40 pixels into the dimmed area.
    ASSERT_TRUE(click_at(driver, layer, bounds.size.width + 40, 150));
    EXPECT_TRUE(driver.wait_for([&] { return driver.events("close").size() == 1; }));
    // A press inside the panel must not ask again, so after the pause the count is still the 1
    // from the press outside.
    ASSERT_TRUE(click_at(driver, panel, 5, 5));
    driver.wait_for([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(driver.events("close").size(), 1u);
  });
}

TEST(OverlayKind, ABesidePanelTakesRoomFromTheContentAndNeverDimsOrTraps) {
  run_application([] {
    Animations animations(true);
    WindowDriver driver(400, 300);
    // "dim" is set on purpose together with "beside", to show that a panel beside the content
    // ignores it.
    driver.apply(stage(R"({"side":"end","dim":true,"beside":true,"open":true})"));
    ASSERT_TRUE(driver.wait_shown());
    auto* layer = driver.find("layer")->outer.get();
    auto* base = base_of(driver);
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(layer) > 0; }));
    // The two share the row without overlapping: in a row of 400, a panel of 120 leaves 280 for
    // the content, and the panel starts at 280.
    EXPECT_EQ(gtk_widget_get_width(base) + gtk_widget_get_width(layer), stage_width(driver));
    EXPECT_EQ(bounds_in(layer, driver.find("stage")->outer.get()).origin.x,
              gtk_widget_get_width(base));
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(base), 1);
    // Unlike a dimming panel, this one leaves the focus alone although it is open.
    EXPECT_FALSE(gtk_widget_has_focus(driver.find("first")->inner.get()));
  });
}

TEST(OverlayKind, ASlidingDimmingPanelDimsByItsProgressAndTurnsBackFromWhereItIs) {
  run_application([] {
    Animations animations(true);
    WindowDriver driver(400, 300);
    driver.apply(stage(R"({"side":"end","dim":true})"));
    ASSERT_TRUE(driver.wait_shown());
    auto* base = base_of(driver);
    driver.apply(R"([{"op":"set","node":4,"props":{"open":true}}])");
    // Halfway, the content is partly dimmed; then it reaches 0.4.
    ASSERT_TRUE(driver.wait_for([&] {
      double opacity = gtk_widget_get_opacity(base);
      return opacity < 0.9 && opacity > 0.5;
    }));
    driver.apply(R"([{"op":"set","node":4,"props":{"open":false}}])");
    // Read straight after the turn. A value above 0.4 shows that the panel did not first jump to
    // fully open before starting back.
    double turned = gtk_widget_get_opacity(base);
    EXPECT_GT(turned, 0.4);
    // The layer goes invisible only when the slide back has ended, which is why the opacity can
    // then be compared with exactly 1.
    ASSERT_TRUE(driver.wait_for(
        [&] { return !gtk_widget_get_visible(driver.find("layer")->outer.get()); }));
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(base), 1);

    // A slide that was turned back must not keep a later one from finishing. The limit of 0.41
    // allows for a small remainder above 0.4.
    driver.apply(R"([{"op":"set","node":4,"props":{"open":true}}])");
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_opacity(base) < 0.41; }));
  });
}

TEST(OverlayKind, UnmountingAnOpenPanelGivesTheFocusBackAndTheContentItsLook) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(400, 300);
    driver.apply(stage(R"({"side":"end","dim":true})"));
    ASSERT_TRUE(driver.wait_shown());
    auto* before = driver.find("before")->inner.get();
    gtk_widget_grab_focus(before);
    driver.apply(R"([{"op":"set","node":4,"props":{"open":true}}])");
    // Makes sure that opening really took the focus away; otherwise the check that it came back
    // would prove nothing.
    ASSERT_FALSE(gtk_widget_has_focus(before));
    // Hides the "when" around the overlay while the panel is still open. The node never receives
    // "open":false, so unmounting itself has to restore the focus and the opacity.
    driver.apply(R"([{"op":"set","node":8,"props":{"shown":false}}])");
    EXPECT_FALSE(driver.find("layer")->mounted);
    EXPECT_TRUE(gtk_widget_has_focus(before));
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(base_of(driver)), 1);
  });
}

// A panel that opens under a pointer at rest takes the click that follows without a move of the
// pointer first, and what lies beneath it is not pressed.
TEST(OverlayKind, AClickOnAPanelThatOpenedUnderAStillPointerReachesThePanel) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(400, 300);
    // Doubled braces are literal ones in std::format, so open(true) sends
    // {"op":"set","node":4,"props":{"open":true}}.
    const auto open = [&](bool shown) {
      driver.apply(ops_of({std::format(R"({{"op":"set","node":4,"props":{{"open":{}}}}})",
                                       shown ? "true" : "false")}));
    };
    // Differs from stage() in that the panel does not dim and both buttons report "press", so the
    // node number in the report tells which of the two was hit.
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "row", R"({"align":"stretch"})", R"("id":"stage")"),
         create_op(2, 1, "column", R"({"grow":1})", R"("id":"base")"),
         create_op(3, 2, "button", R"({"label":"Before"})", R"("id":"before","events":["press"])"),
         create_op(8, 1, "when", R"({"shown":true})", "", 1),
         create_op(4, 8, "overlay", R"({"side":"start","open":true})", R"("id":"layer")"),
         create_op(5, 4, "column", "{}", R"("id":"panel")"),
         create_op(6, 5, "button", R"({"label":"First"})", R"("id":"first","events":["press"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* window = GTK_WIDGET(driver.window());
    auto* first = driver.find("first")->inner.get();
    auto* before = driver.find("before")->inner.get();
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(first) > 0; }));
    // The position is taken while the panel is open, as the button has no place on screen once it
    // is unmapped. It stays valid because the panel opens again at the same edge.
    auto at = bounds_in(first, window);
    const double x = at.origin.x + 4, y = at.origin.y + at.size.height / 2;
    open(false);
    ASSERT_TRUE(driver.wait_for([&] { return !gtk_widget_get_mapped(first); }));
    // This is the last move of the pointer. The highlight awaited next shows that GTK has placed
    // it over the button beneath, the state from which the panel must take over.
    ASSERT_TRUE(pointer_to(driver, window, x, y));
    ASSERT_TRUE(driver.wait_for([&] {
      return (gtk_widget_get_state_flags(before) & GTK_STATE_FLAG_PRELIGHT) != 0;
    })) << "the pointer is not over what lies beneath the panel";
    open(true);
    // Waits until the panel's button is the topmost widget at that point. The pick may return a
    // child of the button, such as its label, so descendants count as well.
    ASSERT_TRUE(driver.wait_for([&] {
      auto* drawn = gtk_widget_pick(window, x, y, GTK_PICK_DEFAULT);
      return drawn == first || (drawn != nullptr && gtk_widget_is_ancestor(drawn, first));
    }));
    ASSERT_TRUE(click_in_place());
    EXPECT_TRUE(driver.wait_for([&] { return driver.events("press").size() == 1; }));
    auto presses = driver.events("press");
    // Asserted before the element is read, since the wait above may time out with an empty list
    // and the test would go on.
    ASSERT_EQ(presses.size(), 1u);
    // Node 6 is the button in the panel; node 3 is the one beneath it.
    EXPECT_EQ(presses[0].at("node").to_number<int>(), 6) << "the click went beneath the panel";
  });
}

}  // namespace
}  // namespace ravu::native::testing
