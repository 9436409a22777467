/*
 * Checks how the slots of a toolbar reach the header bar, how they leave and return, and how they
 * share a width that is too small. The tree is given as ops, while the results are read from the
 * header bar and content view kept in the driver's state. Structure can be checked right after an
 * apply; tests that look at text layout or bounds wait until the window is shown.
 */
#include <adwaita.h>
#include <gtest/gtest.h>

#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// Gives a text node with an id, so a test can put something findable into a slot; what it says
// does not matter.
std::string text_op(int node, int parent, std::string_view id, int index = 0) {
  return create_op(node, parent, "text", R"({"text":"x"})", std::format(R"("id":"{}")", id), index);
}

TEST(Toolbar, ABetweenCentreSpansTheBarWithTheWindowControlsAtItsEnds) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "toolbar", "{}"),
                create_op(2, 1, "start", "{}", R"("id":"start")"), text_op(3, 2, "s"),
                create_op(4, 1, "center", R"({"placement":"between"})", R"("id":"center")", 1),
                text_op(5, 4, "c"), create_op(6, 1, "end", "{}", R"("id":"end")", 2),
                text_op(7, 6, "e")}));
    auto* bar = driver.state()->header_bar;
    // With the "between" placement, start, centre and end all sit in one row that is used as the
    // bar's title widget, so the whole bar is found through it.
    auto* row = adw_header_bar_get_title_widget(bar);
    ASSERT_NE(row, nullptr);
    std::vector<GtkWidget*> order;
    for (auto* child = gtk_widget_get_first_child(row); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
      order.push_back(child);
    }
    // The size is asserted before the children are indexed: window controls, start, centre, end,
    // window controls.
    ASSERT_EQ(order.size(), 5u);
    EXPECT_TRUE(GTK_IS_WINDOW_CONTROLS(order[0]));
    EXPECT_EQ(order[1], driver.find("start")->outer.get());
    EXPECT_EQ(order[2], driver.find("center")->outer.get());
    // Only a centre that expands takes up the space left over and pushes the end to the far side.
    EXPECT_TRUE(gtk_widget_get_hexpand(order[2]));
    EXPECT_EQ(order[3], driver.find("end")->outer.get());
    EXPECT_TRUE(GTK_IS_WINDOW_CONTROLS(order[4]));
    // The row has window controls of its own, so the bar's built-in buttons must be off or they
    // would appear twice.
    EXPECT_FALSE(adw_header_bar_get_show_start_title_buttons(bar));
    EXPECT_FALSE(adw_header_bar_get_show_end_title_buttons(bar));
  });
}

TEST(Toolbar, AHiddenSlotLeavesTheBarAndComesBackOnce) {
  run_application([] {
    WindowDriver driver;
    // The end and the centre both sit under one "when" node, so a single set op takes them out of
    // the bar and puts them back.
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "toolbar", "{}"), create_op(2, 1, "when", R"({"shown":true})"),
         create_op(3, 2, "end", "{}", R"("id":"end")"), text_op(4, 3, "e"),
         create_op(5, 2, "center", "{}", R"("id":"title")", 1), text_op(6, 5, "t")}));
    auto* bar = GTK_WIDGET(driver.state()->header_bar);
    auto count_in_bar = [&](std::string_view id) {
      auto* node = driver.find(id);
      // A node that is not mounted may have no outer widget, so that is tested before asking GTK
      // about ancestors.
      return node->outer && gtk_widget_is_ancestor(node->outer.get(), bar) ? 1 : 0;
    };
    EXPECT_EQ(count_in_bar("e"), 1);
    EXPECT_EQ(count_in_bar("t"), 1);
    // Three rounds are run because a slot left behind or added twice may show only at the second
    // hiding or showing.
    for (int i = 0; i < 3; ++i) {
      driver.apply(R"([{"op":"set","node":2,"props":{"shown":false}}])");
      // The bar must let go of the old title widget as well; otherwise it would keep showing a
      // slot whose node has been unmounted.
      EXPECT_EQ(adw_header_bar_get_title_widget(driver.state()->header_bar), nullptr);
      EXPECT_FALSE(driver.find("e")->mounted);
      EXPECT_EQ(count_in_bar("e"), 0);
      driver.apply(R"([{"op":"set","node":2,"props":{"shown":true}}])");
      EXPECT_EQ(count_in_bar("e"), 1);
      // The title widget is compared with the node's present widget, looked up again each round,
      // since remounting may have made a new one.
      EXPECT_EQ(adw_header_bar_get_title_widget(driver.state()->header_bar),
                driver.find("title")->outer.get());
    }
  });
}

TEST(Toolbar, ABottomWithOnlyEmptySlotsIsHidden) {
  run_application([] {
    WindowDriver driver;
    // The "when" node has no shown prop and counts as hidden, so the text inside it does not make
    // the end slot count as filled.
    driver.apply(ops_of({kRootOp, create_op(1, 0, "toolbar", "{}"),
                         create_op(2, 1, "bottom", "{}", R"("id":"bottom")"),
                         create_op(3, 2, "start", "{}"), create_op(4, 2, "end", "{}", "", 1),
                         create_op(5, 4, "when", "{}"), text_op(6, 5, "b")}));
    auto* bottom = driver.find("bottom")->outer.get();
    EXPECT_FALSE(gtk_widget_get_visible(bottom));
    // Showing the inner text is enough to bring back the bottom bar two levels above it; no op
    // touches the bar itself.
    driver.apply(R"([{"op":"set","node":5,"props":{"shown":true}}])");
    EXPECT_TRUE(gtk_widget_get_visible(bottom));
    // The bottom bar lives in the content view, not in the header bar where the other slots go.
    EXPECT_TRUE(gtk_widget_is_ancestor(bottom, GTK_WIDGET(driver.state()->content_view)));
  });
}

TEST(Toolbar, ATitleThatTheBarCannotHoldShortensOnOneLine) {
  run_application([] {
    // At 260 pixels the window is too narrow for the title beside the badge and the window
    // buttons.
    WindowDriver driver(260, 200);
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "toolbar", "{}"), create_op(2, 1, "center", "{}"),
         create_op(3, 2, "text", R"({"text":"Inbox of the whole support team","style":"heading"})",
                   R"("id":"title")"),
         create_op(4, 1, "end", "{}", "", 1), create_op(5, 4, "badge", R"({"text":"12"})")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* title = GTK_LABEL(driver.find("title")->inner.get());
    // Both checks are needed: a title that wrapped would not be shortened, and one that was simply
    // cut off would not be marked as ellipsized.
    EXPECT_EQ(pango_layout_get_line_count(gtk_label_get_layout(title)), 1);
    EXPECT_TRUE(pango_layout_is_ellipsized(gtk_label_get_layout(title)));
  });
}

// Tabs in a scroll at the start give way to the end's words: the end keeps the width its content
// asks for, and the start runs up to it, never under it.
TEST(Toolbar, AStartThatScrollsGivesWayToTheWholeEnd) {
  run_application([] {
    WindowDriver driver(360, 200);
    // The list is left without its closing bracket so that the loop below can add the buttons; the
    // bracket follows when the ops are applied.
    std::string ops =
        std::format("[{},{},{},{},{},{},{}", kRootOp, create_op(1, 0, "toolbar", "{}"),
                    create_op(2, 1, "start", "{}", R"("id":"start")"),
                    create_op(3, 2, "scroll", R"({"orientation":"horizontal","scrollbar":false})"),
                    create_op(4, 3, "row", "{}"), create_op(5, 1, "end", "{}", R"("id":"end")", 1),
                    create_op(6, 5, "text", R"({"text":"9898 unread of 20000","truncate":true})",
                              R"("id":"count")"));
    for (int i = 0; i < 8; ++i) {
      // The buttons take numbers 10 to 17, clear of 1 to 6 used above, and go into the row inside
      // the scroll. Eight of them ask for more than the 360 pixels of the window.
      ops +=
          "," + create_op(10 + i, 4, "button", std::format(R"({{"label":"View {}"}})", i), "", i);
    }
    driver.apply(ops + "]");
    ASSERT_TRUE(driver.wait_shown());
    auto* bar = GTK_WIDGET(driver.state()->header_bar);
    auto* count = driver.find("count")->inner.get();
    int natural = 0;
    // The natural width is what the words need to be drawn whole; -1 means the height is left
    // open. The label may be shortened, so a smaller width would show as an ellipsis.
    gtk_widget_measure(count, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    graphene_rect_t start;
    graphene_rect_t end;
    graphene_rect_t words;
    // All three rectangles are measured against the bar, so they can be compared with each other.
    // The wait ends only when the words have their natural width, so the checks below see a
    // settled layout.
    ASSERT_TRUE(driver.wait_for([&] {
      return gtk_widget_compute_bounds(driver.find("start")->outer.get(), bar, &start) &&
             gtk_widget_compute_bounds(driver.find("end")->outer.get(), bar, &end) &&
             gtk_widget_compute_bounds(count, bar, &words) && words.size.width >= natural;
    })) << words.size.width
        << " of " << natural;
    EXPECT_FALSE(pango_layout_is_ellipsized(gtk_label_get_layout(GTK_LABEL(count))));
    // Half a pixel of slack allows for fractional bounds; beyond that the start would lie under
    // the end.
    EXPECT_LE(start.origin.x + start.size.width, end.origin.x + 0.5);
    EXPECT_GE(words.origin.x, end.origin.x - 0.5);
  });
}

}  // namespace
}  // namespace ravu::native::testing
