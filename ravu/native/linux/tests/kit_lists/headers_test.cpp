#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/list.hpp"
#include "ravu/native/linux/kinds/list_state.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/kit_lists/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

kinds::ListState& state_of(WindowDriver& driver) {
  return *kinds::list_state_if(*nodes::find_node(*driver.state(), 1));
}

std::string rows(int count, int from = 0) {
  std::string out;
  for (int i = from; i < from + count; ++i) {
    out += (out.empty() ? "" : ",") + insert_op(i, std::format("k{}", i), subject_row("s"));
  }
  return out;
}

TEST(ListHeaders, AHeaderScrollsWithTheRowsWhileThereAreAnyAndWaitsAboveTheEmptyTextOtherwise) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(ops_of({kRootOp, inbox_op(R"({"empty-text":"No mail"})"),
                         create_op(10, 1, "header", "{}", R"("id":"head")", 1),
                         create_op(11, 10, "text", R"({"text":"Pinned"})", R"("id":"pinned")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* header = driver.find("head")->outer.get();
    auto* list_box = driver.find("inbox")->outer.get();
    auto* view = state_of(driver).view_widget();
    EXPECT_EQ(gtk_widget_get_parent(header), list_box);
    EXPECT_TRUE(gtk_widget_get_visible(header));

    driver.apply("[" + rows(3) + "]");
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_is_ancestor(header, view); }));

    driver.apply(
        ops_of({R"({"op":"remove","node":1,"key":"k0"})", R"({"op":"remove","node":1,"key":"k1"})",
                R"({"op":"remove","node":1,"key":"k2"})"}));
    EXPECT_TRUE(driver.wait_for([&] { return gtk_widget_get_parent(header) == list_box; }));
  });
}

TEST(ListHeaders, AFooterFollowsTheLastRowAndTheInsetLeavesRoomBelowIt) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(
        ops_of({kRootOp, inbox_op("{}"), create_op(10, 1, "footer", "{}", R"("id":"foot")", 1),
                create_op(11, 10, "text", R"({"text":"That is all"})"), rows(40)}));
    ASSERT_TRUE(driver.wait_shown());
    auto& state = state_of(driver);
    auto* scroller = GTK_SCROLLED_WINDOW(state.scroller);
    auto* footer = driver.find("foot")->outer.get();
    auto* adjustment = gtk_scrolled_window_get_vadjustment(scroller);
    auto footer_bottom = [&] {
      graphene_rect_t bounds;
      if (!gtk_widget_compute_bounds(footer, GTK_WIDGET(scroller), &bounds)) return -1e9;
      return double(bounds.origin.y + bounds.size.height);
    };
    auto to_end = [&] {
      gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
      pump(std::chrono::milliseconds(50));
      gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
      pump(std::chrono::milliseconds(50));
    };
    ASSERT_TRUE(driver.wait_for([&] { return gtk_adjustment_get_upper(adjustment) > 600; }));
    int height = gtk_widget_get_height(GTK_WIDGET(scroller));
    EXPECT_GT(footer_bottom(), height);  // Below the view at the top of the rows.
    to_end();
    EXPECT_NEAR(footer_bottom(), height, 1);

    kinds::list_inset(*driver.find("inbox"), 56);
    to_end();
    EXPECT_NEAR(footer_bottom(), height - 56, 1);
  });
}

}  // namespace
}  // namespace ravu::native::testing
