/*
 * Checks the split's divider and its panes. split_tree builds a split with two children, and the
 * tests compare three views of the divider: GTK's own position, the resize events sent out, and
 * the value read back from the node. Position and width mean something only after layout, so tests
 * that use them wait for the window to show first.
 */
#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/split_pane.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A split of two panes, or of a pane and a row that the test may give a minimum width.
std::string split_tree(std::string_view fraction, bool panes = true) {
  // The fraction is pasted in as JSON text; doubled braces are literal ones to std::format. Only
  // resize is subscribed to, and both children sit under node 1 at places 0 and 1.
  return ops_of({kRootOp,
                 create_op(1, 0, "split", std::format(R"({{"fraction":{}}})", fraction),
                           R"("id":"split","events":["resize"])"),
                 create_op(2, 1, "pane", R"({"width":"none"})", R"("id":"first")"),
                 panes ? create_op(3, 1, "pane", R"({"width":"none"})", R"("id":"second")", 1)
                       : create_op(3, 1, "row", "{}", R"("id":"wide")", 1)});
}

TEST(Split, TheDividerKeepsItsFractionWithinTheChildrensMinimums) {
  run_application([] {
    WindowDriver driver(600, 300);
    driver.apply(split_tree("0.25", false));
    // The minimum is set on the row's widget before the window is shown, so the first layout
    // already respects it.
    gtk_widget_set_size_request(driver.find("wide")->outer.get(), 200, -1);
    ASSERT_TRUE(driver.wait_shown());
    auto* paned = GTK_PANED(driver.find("split")->inner.get());
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(GTK_WIDGET(paned)) > 0; }));
    int width = gtk_widget_get_width(GTK_WIDGET(paned));
    // The position is a whole number of pixels, so a width of 598 would ask for 149.5; one pixel
    // of slack covers the rounding.
    EXPECT_NEAR(gtk_paned_get_position(paned), width * 0.25, 1);
    // A fraction of 1 asks for the whole width, but the end child keeps its 200 pixels.
    driver.apply(R"([{"op":"set","node":1,"props":{"fraction":1},"seq":1}])");
    // The condition is never true, so this just runs the main loop for 100 ms, giving layout and
    // any stray event time to happen.
    driver.wait_for([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(gtk_widget_get_width(gtk_paned_get_end_child(paned)), 200);
    EXPECT_TRUE(driver.events("resize").empty());
    // The node reports the fraction it was asked for, not the smaller one its children allow.
    EXPECT_EQ(driver.read("split").value, "1");
  });
}

TEST(Split, KeysMoveTheDividerOnlyAlongItsAxisAndReportTheFraction) {
  run_application([] {
    WindowDriver driver(600, 300);
    driver.apply(split_tree("0.5"));
    ASSERT_TRUE(driver.wait_shown());
    json::Object up, home;
    up["key"] = "ArrowUp";
    home["key"] = "Home";
    // The panes lie side by side, so an up arrow has no meaning here and is refused with a
    // message; no message means the act was done.
    EXPECT_EQ(driver.act("split", "key", up), "split does not know the act key");
    EXPECT_EQ(driver.act("split", "key", home), std::nullopt);
    auto resizes = driver.events("resize");
    ASSERT_FALSE(resizes.empty());
    // Several events may come from one key, so the last is taken. Home moves towards the start,
    // below the 0.5 it began with.
    auto value = resizes.back()["value"].to_number<double>();
    EXPECT_GE(value, 0.0);
    EXPECT_LT(value, 0.5);
  });
}

TEST(Pane, APaneIsAtTheEdgeWhenNoShownSiblingLiesBeforeIt) {
  run_application([] {
    WindowDriver driver(600, 300);
    driver.apply(split_tree("0.5"));
    auto* second = driver.find("second");
    // The flag picks the side: true asks about the start, where the first pane lies before this
    // one, and false about the end, where nothing follows.
    EXPECT_FALSE(kinds::pane_at_edge(*second, true));
    EXPECT_TRUE(kinds::pane_at_edge(*second, false));
    driver.apply(R"([{"op":"set","node":2,"props":{"shown":false,"width":"none"}}])");
    EXPECT_TRUE(kinds::pane_at_edge(*second, true));
  });
}

TEST(Split, APaneBesideASidebarStaysShown) {
  run_application([] {
    WindowDriver driver(960, 620);
    driver.apply(ops_of(
        {R"({"op":"design","mode":"native","metrics":{"values":{"width.sidebar":160}}})", kRootOp,
         create_op(1, 0, "split", R"({"fraction":0.28})"),
         create_op(2, 1, "pane", R"({"width":"sidebar"})"),
         create_op(3, 1, "pane", R"({"width":"none"})", "", 1),
         create_op(4, 3, "text", R"({"text":"Notes on the engine"})", R"("id":"reading")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* reading = driver.find("reading")->outer.get();
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(reading); }));
    // Of 960 pixels a 160 pixel sidebar leaves about 800, so a reading width over 600 shows the
    // pane was neither folded away nor squeezed.
    EXPECT_GT(gtk_widget_get_width(reading), 600);
  });
}

}  // namespace
}  // namespace ravu::native::testing
