/*
 * Checks that a row marked to appear on hover takes no room at rest, opens for the pointer or for
 * keyboard focus, and shuts again when they go. The tests build the nodes from ops, wait until the
 * widgets exist and are mapped, move the pointer or the focus, and then watch the width or height
 * and the opacity. Opacity can be read right after a change of focus, while sizes follow with a
 * later layout and so are waited for.
 */
#include <gtest/gtest.h>

#include "ravu/native/linux/tests/kit_layers/layers.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// A list of two items, each a row with a subject and, appearing on hover, a row of two buttons.
std::string hovering_list() {
  // The template is given once, on the list; the two inserts make rows from it under the keys a
  // and b, and each row's text is filled from its own subject field. The keys become part of the
  // paths by which nodes are found, as in inbox/a/tools.
  return ops_of(
      {kRootOp,
       create_op(
           1, 0, "list", "{}",
           R"("id":"inbox","template":[{"node":2,"index":0,"kind":"item","props":{},"template":[{"node":3,"index":0,"kind":"row","props":{"gap":"none"},"template":[{"node":4,"index":0,"kind":"text","props":{"text":{"field":"subject"}},"grow":1},{"node":5,"index":1,"kind":"row","id":"tools","props":{"appear":"hover"},"template":[{"node":6,"index":0,"kind":"button","id":"archive","props":{"label":"Archive"}},{"node":7,"index":1,"kind":"button","props":{"label":"Delete"}}]}]}]}])"),
       R"({"op":"insert","node":1,"index":0,"key":"a","row":{"subject":"First"}})",
       R"({"op":"insert","node":1,"index":1,"key":"b","row":{"subject":"Second"}})"});
}

// Gives null as long as the row for the key has not been built, so that a wait can poll it.
GtkWidget* tools(WindowDriver& driver, std::string_view key) {
  auto* node = driver.find(std::format("inbox/{}/tools", key));
  return node == nullptr ? nullptr : node->outer.get();
}

// Measures the first child and not the widget itself, whose own width is 0 at rest. This gives the
// full width to expect even while the row is shut.
int natural_width(GtkWidget* widget) {
  int natural = 0;
  gtk_widget_measure(gtk_widget_get_first_child(widget), GTK_ORIENTATION_HORIZONTAL, -1, nullptr,
                     &natural, nullptr, nullptr);
  return natural;
}

TEST(Appear, ARowGrowsInWhenItsListRowIsHoveredAndCollapsesWhenThePointerLeaves) {
  run_application([] {
    Animations animations(true);
    WindowDriver driver(480, 300);
    driver.apply(hovering_list());
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return tools(driver, "b") != nullptr; }));
    auto* first = tools(driver, "a");
    auto* second = tools(driver, "b");
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(first); }));
    EXPECT_EQ(gtk_widget_get_width(first), 0);
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(first), 0);

    // The pointer goes to the list row, since the tools themselves are 0 wide and offer nothing to
    // hover.
    auto* row = driver.find("inbox/a")->outer.get();
    ASSERT_TRUE(pointer_to(driver, row, 20, 5));
    int full = natural_width(first);
    ASSERT_GT(full, 0);
    // On its way it is partly grown and partly opaque, then whole; the other row stays shut.
    ASSERT_TRUE(driver.wait_for([&] {
      int width = gtk_widget_get_width(first);
      return width > 0 && width < full;
    }));
    // Read straight after the wait that caught a width between 0 and full, before the animation
    // can run on to its end.
    EXPECT_LT(gtk_widget_get_opacity(first), 1);
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(first) == full; }));
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(first), 1);
    EXPECT_EQ(gtk_widget_get_width(second), 0);

    auto* other = driver.find("inbox/b")->outer.get();
    ASSERT_TRUE(pointer_to(driver, other, 20, 5));
    // Both rows hold the same two buttons, so the width measured on the first is also the full
    // width of the second.
    EXPECT_TRUE(driver.wait_for(
        [&] { return gtk_widget_get_width(first) == 0 && gtk_widget_get_width(second) == full; }));
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(first), 0);
  });
}

TEST(Appear, FocusInsideKeepsItShownAndWithoutAnimationsItJumps) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(480, 300);
    driver.apply(hovering_list());
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return tools(driver, "a") != nullptr; }));
    auto* first = tools(driver, "a");
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(first); }));
    // A pointer far from the list leaves every row shut.
    ASSERT_TRUE(pointer_to(driver, GTK_WIDGET(driver.window()), 470, 290));
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(first), 0);

    // The pointer is still far away, so focus on a button inside is the only thing that can open
    // the row.
    ASSERT_TRUE(gtk_widget_grab_focus(driver.find("inbox/a/archive")->inner.get()));
    // The focus shows it at once, with no frames between.
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(first), 1);
    // The width needs a new layout before it changes, unlike the opacity, so it is waited for.
    EXPECT_TRUE(
        driver.wait_for([&] { return gtk_widget_get_width(first) == natural_width(first); }));

    // With the focus cleared and the pointer elsewhere, nothing holds the row open any longer.
    gtk_root_set_focus(GTK_ROOT(driver.window()), nullptr);
    EXPECT_DOUBLE_EQ(gtk_widget_get_opacity(first), 0);
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(first) == 0; }));
  });
}

// A node kept inside a column is a wrapper, not the box the appearing row collapses in: the row
// shuts along the column, keeping its width.
TEST(Appear, ARowKeptInAColumnCollapsesItsHeight) {
  run_application([] {
    Animations animations(false);
    WindowDriver driver(480, 300);
    driver.apply(column_window({create_op(2, 1, "when", R"({"keep":true,"shown":true})"),
                                create_op(3, 2, "row", R"({"appear":"hover"})", R"("id":"tools")"),
                                create_op(4, 3, "button", R"({"label":"Archive"})")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* row = driver.find("tools")->outer.get();
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(row); }));
    // A width above 0 is asked for along with the height of 0, because a row collapsed sideways,
    // or not laid out yet, must not pass. The size is printed when the wait fails.
    EXPECT_TRUE(driver.wait_for([&] {
      return gtk_widget_get_height(row) == 0 && gtk_widget_get_width(row) > 0;
    })) << gtk_widget_get_width(row)
        << "x" << gtk_widget_get_height(row);
  });
}

}  // namespace
}  // namespace ravu::native::testing
