/*
 * Checks the rows of a list and the faces of a swap by where their widgets stand, which CSS
 * classes they carry and which events they send. The tree is built from ops and the widgets are
 * then found by path, such as "inbox/a" for the row with the key a. Positions are compared only
 * after the window is shown, since they need a layout, while classes can be read as soon as the
 * ops are applied.
 */
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/kit_lists/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"
#include "ravu/native/linux/tests/support/pointer.hpp"

namespace ravu::native::testing {
namespace {

// Maps the widget's left edge into the window's coordinates, so that widgets from different rows
// can be compared. The result is -1 when GTK finds no way from one to the other.
double x_in_window(WindowDriver& driver, GtkWidget* widget) {
  graphene_point_t origin = GRAPHENE_POINT_INIT(0, 0), at;
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(driver.window()), &origin, &at)) return -1;
  return at.x;
}

TEST(ItemKind, TheUnreadDotKeepsItsPlaceWhileInvisibleAndRowsWithoutOneHaveNone) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(ops_of(
        {R"({"op":"design","mode":"native","metrics":{"values":{"unread.size":8,"gap.control":8}}})",
         kRootOp, inbox_op(R"({"separators":true})"),
         insert_op(0, "new", R"({"subject":"Subject new","unread":true})"),
         insert_op(1, "read", R"({"subject":"Subject read","unread":false})"),
         insert_op(2, "plain", R"({"subject":"Subject plain"})")}));
    ASSERT_TRUE(driver.wait_shown());
    GtkWidget* labels[3] = {};
    // Rows are built some time after the window shows, so each try looks up all three labels
    // afresh until the last one has a width.
    ASSERT_TRUE(driver.wait_for([&] {
      int i = 0;
      for (auto* key : {"new", "read", "plain"}) {
        auto* node = driver.find(std::format("inbox/{}/subject", key));
        labels[i++] = node == nullptr ? nullptr : node->inner.get();
      }
      return labels[2] != nullptr && gtk_widget_get_width(labels[2]) > 0;
    }));
    // A row with "unread" false keeps the room for its dot, so its subject lines up with that of
    // the unread row. The third row has no "unread" at all, so it gets no dot and its subject
    // begins further left.
    EXPECT_EQ(x_in_window(driver, labels[0]), x_in_window(driver, labels[1]));
    EXPECT_LT(x_in_window(driver, labels[2]), x_in_window(driver, labels[1]));

    // Each row draws its own separator line, last in the row.
    auto* row = driver.find("inbox/new")->outer.get();
    auto* line = gtk_widget_get_last_child(row);
    ASSERT_TRUE(GTK_IS_SEPARATOR(line));
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(line, row, &bounds));
    EXPECT_EQ(bounds.size.height, 1);
    // The line is one pixel high and must touch the row's lower edge: in a row 40 high it starts
    // at 39.
    EXPECT_EQ(bounds.origin.y + 1, gtk_widget_get_height(row));
    EXPECT_EQ(bounds.size.width, gtk_widget_get_width(row));
  });
}

TEST(ItemKind, ASwapMarksItsFirstFaceAsTheRestAndTheOthersAsActive) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(ops_of({kRootOp, create_op(1, 0, "swap", R"({"over":true})", R"("id":"faces")"),
                         create_op(2, 1, "text", R"({"text":"09:41"})", R"("id":"rest")"),
                         create_op(3, 1, "text", R"({"text":"Archive"})", R"("id":"active")", 1)}));
    auto* swap = driver.find("faces")->outer.get();
    EXPECT_TRUE(gtk_widget_has_css_class(swap, "ravu-swap-over"));
    EXPECT_TRUE(gtk_widget_has_css_class(driver.find("rest")->outer.get(), "ravu-swap-rest"));
    EXPECT_TRUE(gtk_widget_has_css_class(driver.find("active")->outer.get(), "ravu-swap-active"));
    // Clearing the prop must also take the class away from the widget that already exists, not
    // only leave it off new ones.
    driver.apply(R"([{"op":"set","node":1,"props":{"over":false}}])");
    EXPECT_FALSE(gtk_widget_has_css_class(swap, "ravu-swap-over"));
    // Both faces take the whole place.
    ASSERT_TRUE(driver.wait_shown());
    auto* rest = driver.find("rest")->outer.get();
    auto* active = driver.find("active")->outer.get();
    // With the same width and the same left edge, changing faces moves nothing around them.
    EXPECT_EQ(gtk_widget_get_width(rest), gtk_widget_get_width(active));
    EXPECT_EQ(x_in_window(driver, rest), x_in_window(driver, active));
  });
}

TEST(ItemHover, AnItemReportsThePointerWithItsRowKey) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(ops_of(
        {kRootOp,
         inbox_of(
             R"({"node":2,"index":0,"kind":"item","props":{},"events":["hover"],"template":[{"node":3,"index":0,"kind":"text","props":{"text":{"field":"subject"}}}]})"),
         insert_op(0, "a", subject_row("First")), insert_op(1, "b", subject_row("Second"))}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return driver.find("inbox/b") != nullptr; }));
    auto* second = driver.find("inbox/b")->outer.get();
    // The pointer can only reach a row that is mapped, and the second row may come after the
    // first.
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_get_mapped(second); }));
    ASSERT_TRUE(pointer_to(driver, driver.find("inbox/a")->outer.get(), 20, 5));
    // Going straight from one row to the next must give three reports: into a, out of a, into b.
    // The first row has to be told that the pointer left before the second reports it.
    ASSERT_TRUE(pointer_to(driver, second, 20, 5));
    ASSERT_TRUE(driver.wait_for([&] { return driver.events("hover").size() == 3; }));
    auto hovers = driver.events("hover");
    const std::pair<std::string, bool> expected[] = {{"a", true}, {"a", false}, {"b", true}};
    // The order counts as well as the content, so each event is compared with the one expected at
    // its place.
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(nodes::get_string(hovers[i], "key"), expected[i].first) << i;
      EXPECT_EQ(hovers[i].at("value").as_bool(), expected[i].second) << i;
    }
  });
}

}  // namespace
}  // namespace ravu::native::testing
