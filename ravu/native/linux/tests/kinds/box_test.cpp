/*
 * Checks how rows, columns and grids divide their room, in which order a row places its children
 * and hands on the Tab key, and what is left of a row once its node is gone. The first two tests
 * call the size arithmetic directly with plain numbers. The others run inside run_application,
 * build nodes from batches of operations and then question the GTK widgets behind them. Where a
 * test reads allocated positions it first waits for the window and then for a width above zero,
 * since a widget has no place before its first layout.
 */
#include "ravu/native/linux/kinds/box.hpp"

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/rows.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using kinds::Request;

TEST(WeightedLayout, SpareRoomGoesByWeightAndTheSharesAddUp) {
  std::vector<Request> three{{0, 0, 1}, {0, 0, 2}, {0, 0, 1}};
  // The weights add up to 4, so one share of 400 is 100.
  EXPECT_EQ(kinds::weighted_sizes(three, 400, 0, false), (std::vector<int>{100, 200, 100}));
  // The exact shares are 100.25, 200.5 and 100.25. Rounding each one down would lose a pixel, so
  // the middle child gets it and the sum is still 401.
  EXPECT_EQ(kinds::weighted_sizes(three, 401, 0, false), (std::vector<int>{100, 201, 100}));
  // Minimums first, then natural sizes, and the spacing is kept free.
  std::vector<Request> mixed{{30, 50, 0}, {10, 10, 1}};
  // The spacing leaves 100 of the 110. The minimums 30 and 10 take 40 of that, the first child
  // takes 20 more to reach its natural 50, and the last 40 go to the second, the only one with a
  // weight: 10 + 40 = 50.
  EXPECT_EQ(kinds::weighted_sizes(mixed, 110, 10, false), (std::vector<int>{50, 50}));
  // Under proportional sizing a growing child's content does not count.
  std::vector<Request> proportional{{80, 120, 1}, {5, 300, 3}};
  // Weights 1 and 3 split 400 into 100 and 300. The first child gets less than its natural 120,
  // which is allowed because 100 still covers its minimum of 80.
  EXPECT_EQ(kinds::weighted_sizes(proportional, 400, 0, true), (std::vector<int>{100, 300}));
}

TEST(GridLayout, ColumnsShareTheRoomLeftBetweenTheGaps) {
  // Two gaps of 10 leave 300 of the 320, so a column is 100 wide and starts 110 after the one
  // before it.
  auto columns = kinds::grid_columns(3, 320, 10);
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].x, 0);
  EXPECT_EQ(columns[1].x, 110);
  EXPECT_EQ(columns[2].x, 220);
  for (auto column : columns) EXPECT_EQ(column.width, 100);
}

TEST(RowKind, AReversedRowPlacesItsFirstChildAtTheEndEdge) {
  run_application([] {
    WindowDriver driver(400, 200);
    driver.apply(ops_of({kRootOp, create_op(1, 0, "row", R"({"direction":"horizontal-reverse"})"),
                         create_op(2, 1, "text", R"({"text":"first"})", R"("id":"first")"),
                         create_op(3, 1, "text", R"({"text":"second"})", R"("id":"second")", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* first = driver.find("first")->outer.get();
    auto* second = driver.find("second")->outer.get();
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(first) > 0; }));
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), a, b;
    auto* row = driver.find("first")->parent->outer.get();
    // Both points are taken in the row's own coordinates, so the comparison does not depend on
    // where the row lies in the window.
    ASSERT_TRUE(gtk_widget_compute_point(first, row, &origin, &a));
    ASSERT_TRUE(gtk_widget_compute_point(second, row, &origin, &b));
    EXPECT_GT(a.x, b.x);
  });
}

TEST(RowKind, TabFollowsTheNodeOrderInAReversedRow) {
  run_application([] {
    WindowDriver driver(400, 200);
    // The texts are selectable because a GTK label takes the focus only then. The first text lies
    // at the right end, so a Tab that went by screen position would have nothing further right in
    // the row and could move on to "after" below it.
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "column", "{}"),
         create_op(2, 1, "row", R"({"direction":"horizontal-reverse"})"),
         create_op(3, 2, "text", R"({"text":"first","selectable":true})", R"("id":"first")"),
         create_op(4, 2, "text", R"({"text":"second","selectable":true})", R"("id":"second")", 1),
         create_op(5, 1, "text", R"({"text":"after","selectable":true})", "", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* first = driver.find("first")->inner.get();
    auto* second = driver.find("second")->inner.get();
    gtk_widget_grab_focus(first);
    ASSERT_TRUE(driver.press_keys("Tab"));
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(second); }));
  });
}

// A row or column whose "focusable" is true holds the keyboard, and follows the value as it
// changes: a bound one that goes false leaves it a plain box, and back.
TEST(RowKind, ARowOrColumnHoldsTheKeyboardWhileItsFocusableIsTrue) {
  run_application([] {
    WindowDriver driver(400, 200);
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                create_op(2, 1, "row", R"({"focusable":true})", R"("id":"row")"),
                create_op(3, 1, "column", R"({"focusable":false})", R"("id":"column")", 1)}));
    auto* row = driver.find("row")->outer.get();
    auto* column = driver.find("column")->outer.get();
    EXPECT_TRUE(gtk_widget_get_focusable(row));
    EXPECT_FALSE(gtk_widget_get_focusable(column));
    // One batch swaps both values, so gaining and losing the keyboard are both seen on widgets
    // that already exist.
    driver.apply(R"([{"op":"set","node":2,"props":{"focusable":false}},)"
                 R"({"op":"set","node":3,"props":{"focusable":true}}])");
    EXPECT_FALSE(gtk_widget_get_focusable(row));
    EXPECT_TRUE(gtk_widget_get_focusable(column));
  });
}

TEST(RowKind, AGrowingTextThatWrapsMakesItsRowAsTallAsItsLines) {
  run_application([] {
    WindowDriver driver(240, 300);
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "column", "{}"), create_op(2, 1, "row", "{}"),
         create_op(
             3, 2, "text",
             R"({"text":"A sentence long enough to break over lines in a narrow row","grow":1})",
             R"("id":"long")"),
         create_op(4, 2, "text", R"({"text":"beside"})", "", 1),
         create_op(5, 1, "text", R"({"text":"below"})", R"("id":"below")", 1)}));
    ASSERT_TRUE(driver.wait_shown());
    auto* text = driver.find("long")->outer.get();
    auto* below = driver.find("below")->outer.get();
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_width(text) > 0; }));
    int lines_high = 0;
    // Asks for the height at the width the row really gave the text, which is what decides how
    // many lines it breaks into.
    gtk_widget_measure(text, GTK_ORIENTATION_VERTICAL, gtk_widget_get_width(text), &lines_high,
                       nullptr, nullptr, nullptr);
    int one_line = 0;
    // A width of -1 sets no limit, so this is the height without forced line breaks.
    gtk_widget_measure(text, GTK_ORIENTATION_VERTICAL, -1, &one_line, nullptr, nullptr, nullptr);
    // If the sentence fitted on one line, the checks below would pass without proving anything
    // about wrapping.
    ASSERT_GT(lines_high, one_line);
    EXPECT_GE(gtk_widget_get_height(text), lines_high);
    // What follows the row starts below its last line.
    graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), top, next;
    auto* column = driver.find("below")->parent->outer.get();
    ASSERT_TRUE(gtk_widget_compute_point(text, column, &origin, &top));
    ASSERT_TRUE(gtk_widget_compute_point(below, column, &origin, &next));
    EXPECT_GE(next.y, top.y + static_cast<float>(lines_high));
  });
}

TEST(RowKind, AContentBoxThatOutlivesItsNodeLaysOutNothing) {
  run_application([] {
    WindowDriver driver(400, 200);
    driver.apply(ops_of(
        {kRootOp,
         R"({"op":"create","node":1,"parent":0,"index":0,"kind":"column","props":{},"template":[{"node":2,"index":0,"kind":"row","props":{"direction":"horizontal-reverse"},"template":[{"node":3,"index":0,"kind":"text","props":{"text":"kept"}}]}]})"}));
    auto* column = nodes::find_node(*driver.state(), 1);
    json::Object item;
    // The row is only a definition in the column's template, so the batch makes no node for it.
    // Building it by hand lets the test own the instance and choose when it ends.
    auto instance = nodes::instantiate(*column->definitions[0], &item, "r1", column, nullptr);
    ASSERT_TRUE(instance && nodes::mount(*instance));
    // This reference keeps the widget alive after the instance is reset.
    auto content = instance->container;
    int minimum = 0, natural = 0;
    gtk_widget_measure(content.get(), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr,
                       nullptr);
    EXPECT_GT(natural, 0);
    instance.reset();
    // GTK caches measured sizes, so without this the next call could return the width from before
    // the reset.
    gtk_widget_queue_resize(content.get());
    gtk_widget_measure(content.get(), GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr,
                       nullptr);
    EXPECT_EQ(natural, 0);
  });
}

}  // namespace
}  // namespace ravu::native::testing
