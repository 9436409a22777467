/*
 * Checks the chart kind in two parts: the scale and tick arithmetic by direct calls, then hover,
 * tooltips and fills on a real widget in a GTK application. The widget tests apply ops through a
 * WindowDriver and wait until the window is shown, because the pointer positions come from the
 * allocated width. Hover is driven by emitting "motion" on the chart's own controller, while
 * tooltips are asked for by coordinate without moving a pointer. The columns helper supplies the
 * data for both column chart tests, so its gaps and odd values decide what they expect.
 */
#include "ravu/native/linux/kinds/chart.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/kinds/text_colors.hpp"
#include "ravu/native/linux/tests/kit_buttons/ops.hpp"
#include "ravu/native/linux/tests/kit_charts/fills.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using namespace std::chrono_literals;

TEST(ChartScale, TheAxisEndsOnARoundStepAboveTheLargestValue) {
  struct Case {
    double largest, step, top;
  };
  // Zero still needs an axis, here 0 to 1 in halves. A largest value that is already a multiple of
  // the step ends the axis itself (1500 with step 500), while 7 with step 2.5 goes up to the third
  // step, 7.5.
  for (auto [largest, step, top] : std::vector<Case>{
           {0, 0.5, 1}, {10, 5, 10}, {1500, 500, 1500}, {7, 2.5, 7.5}, {0.04, 0.02, 0.04}}) {
    SCOPED_TRACE(largest);
    auto scale = kinds::chart_scale(largest);
    EXPECT_DOUBLE_EQ(scale.step, step);
    // The top gets a tolerance because multiples of a step such as 0.02 need not be exact in
    // binary.
    EXPECT_NEAR(scale.top, top, 1e-12);
  }
}

TEST(ChartScale, TickTextsShortenThousandsAndKeepTheDecimalsOfTheStep) {
  EXPECT_EQ(kinds::chart_tick(0, 500, ""), "0");
  EXPECT_EQ(kinds::chart_tick(500, 500, ""), "500");
  EXPECT_EQ(kinds::chart_tick(1000, 500, ""), "1K");
  // The prefix stands before the shortened number, and the suffix after it: 1500 / 1000 = 1.5.
  EXPECT_EQ(kinds::chart_tick(1500, 500, "$"), "$1.5K");
  EXPECT_EQ(kinds::chart_tick(2'500'000, 500'000, ""), "2.5M");
  EXPECT_EQ(kinds::chart_tick(0.5, 0.5, ""), "0.5");
  EXPECT_EQ(kinds::chart_tick(0.06, 0.02, ""), "0.06");
  // Billions are the largest unit here, so 3e15 / 1e9 = 3e6 remains and prints in exponent form
  // before the "B".
  EXPECT_EQ(kinds::chart_tick(3e15, 1e15, ""), "3e+06B");
}

// A column chart of three weeks: received and sent mail, with a tooltip on each segment.
std::string columns(std::string_view categories, std::string_view extra = "") {
  // Both arguments are pasted in as raw JSON: categories must be a whole array, and extra must
  // start with a comma as it follows the series. The doubled braces are std::format's escape for
  // single ones. The second series has one tooltip for three values, and a string among its
  // numbers.
  return std::format(
      R"({{"label":"Mail per week","summary":"Most mail came in week 2","categories":{},"series":[{{"values":[4,6,-3],"tone":"accent.fill","tooltips":["4 received","6 received","none"]}},{{"values":[2,"x",1],"tone":"warn.text","tooltips":["2 sent"]}}]{}}})",
      categories, extra);
}

// Finds the chart's motion controller by its name, or returns null when no controller has it. The
// pointer is borrowed: the list and the item references are released here, and the widget keeps
// the controller alive, so use it only while the widget exists.
GtkEventController* hover_controller(GtkWidget* widget) {
  auto* list = gtk_widget_observe_controllers(widget);
  GtkEventController* found = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(list) && found == nullptr; ++i) {
    auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(list, i));
    if (g_strcmp0(gtk_event_controller_get_name(controller), "ravu-hover") == 0) found = controller;
    g_object_unref(controller);
  }
  g_object_unref(list);
  return found;
}

TEST(ChartKind, HoverFollowsTheColumnUnderThePointerAndResetsWhenColumnsGo) {
  run_application([] {
    WindowDriver driver(480, 320);
    driver.apply(ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                         create_op(2, 1, "chart", columns(R"(["W1","W2","W3"])"),
                                   R"("id":"weekly","events":["hover"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* chart = driver.find("weekly")->inner.get();
    EXPECT_EQ(gtk_widget_get_height(chart), 168);
    EXPECT_EQ(driver.read("weekly").value, "Most mail came in week 2");
    auto* motion = hover_controller(chart);
    ASSERT_NE(motion, nullptr);
    int width = gtk_widget_get_width(chart);
    // The rightmost column, at any height, even above the plot.
    g_signal_emit_by_name(motion, "motion", width - 2.0, 1.0);
    EXPECT_EQ(kinds::chart_hovered(chart), 2);
    // Another motion inside the same column must not report again, so the two moves together leave
    // one event.
    g_signal_emit_by_name(motion, "motion", width - 1.0, 160.0);
    auto hovers = driver.events("hover");
    ASSERT_EQ(hovers.size(), 1U);
    EXPECT_EQ(hovers[0].at("value").as_int64(), 2);
    // Left of the plot, over the tick labels: no column.
    g_signal_emit_by_name(motion, "motion", 1.0, 80.0);
    EXPECT_EQ(kinds::chart_hovered(chart), -1);

    // Hover column 2 again so that the update has something to reset, then drop the earlier events
    // so that the one counted below can only come from the update.
    g_signal_emit_by_name(motion, "motion", width - 2.0, 80.0);
    driver.clear_events();
    // Only the categories shrink; the series keep their three values. Index 2 no longer has a
    // column, and the reset is reported as an event with -1, not just stored.
    driver.apply(ops_of({set_op(2, columns(R"(["W1"])"))}));
    EXPECT_EQ(kinds::chart_hovered(chart), -1);
    hovers = driver.events("hover");
    ASSERT_EQ(hovers.size(), 1U);
    EXPECT_EQ(hovers[0].at("value").as_int64(), -1);
  });
}

TEST(ChartKind, ATooltipNamesTheSegmentUnderThePointerOnly) {
  run_application([] {
    WindowDriver driver(480, 320);
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", "{}"),
                create_op(2, 1, "chart", columns(R"(["W1","W2","W3"])"), R"("id":"weekly")")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* chart = driver.find("weekly")->inner.get();
    int width = gtk_widget_get_width(chart);
    // Find the column of week 1 by its tip: the middle third of the first slot.
    std::vector<std::string> seen;
    // Samples the whole chart on a grid of 2 by 3 pixels, so the test needs no knowledge of where
    // the segments lie. Repeats are dropped only when they follow each other; moving to the next x
    // can bring an earlier text back.
    for (int x = 0; x < width; x += 2) {
      for (int y = 0; y < 168; y += 3) {
        if (auto tip = kinds::chart_tip(chart, x, y)) {
          if (seen.empty() || seen.back() != tip->text) seen.push_back(tip->text);
        }
      }
    }
    // Week 1 shows both segments, week 2 only the received one (its sent value is no number and
    // has no tooltip), week 3 nothing (a negative value draws no segment; "1 sent" has no text).
    std::vector<std::string> expected{"2 sent", "4 received", "6 received"};
    std::vector<std::string> unique;
    for (const auto& text : seen) {
      if (std::ranges::find(unique, text) == unique.end()) unique.push_back(text);
    }
    // Sorting takes the stacking order out of the comparison; the expected texts are listed
    // alphabetically for that reason.
    std::ranges::sort(unique);
    EXPECT_EQ(unique, expected);
    // Below the plot, in the category labels, there is no tooltip.
    EXPECT_FALSE(kinds::chart_tip(chart, width / 6.0, 166).has_value());
    // Without a design the segments keep apart: a known tone takes the theme's colour for it,
    // another the accent fill.
    auto fills = drawn_fills(chart);
    // The theme may lack the colour, so the lookup is asserted before it is dereferenced. The
    // comparison is exact, with no tolerance for a blended or faded fill.
    auto warning = kinds::theme_color(chart, "warning_color");
    ASSERT_TRUE(warning);
    EXPECT_TRUE(has_colour(fills, *warning));
    EXPECT_TRUE(has_colour(fills, kinds::text_color(*driver.find("weekly"), "accent.fill")));
  });
}

// The node subscribes to "hover" and the motion is really emitted, so the missing event is due to
// the line kind and not to a missing subscription. The second series has a single value, which
// must not upset the drawing.
TEST(ChartKind, ALineChartNeitherHoversNorShowsTips) {
  run_application([] {
    WindowDriver driver(480, 200);
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "column", "{}"),
         create_op(
             2, 1, "chart",
             R"({"kind":"line","label":"Unread","series":[{"values":[3,5,2,8],"tone":"accent.default"},{"values":[1]}]})",
             R"("id":"spark","events":["hover"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* chart = driver.find("spark")->inner.get();
    EXPECT_EQ(gtk_widget_get_height(chart), 28);
    g_signal_emit_by_name(hover_controller(chart), "motion", 20.0, 10.0);
    EXPECT_EQ(kinds::chart_hovered(chart), -1);
    EXPECT_TRUE(driver.events("hover").empty());
    EXPECT_FALSE(kinds::chart_tip(chart, 20, 10).has_value());
  });
}

}  // namespace
}  // namespace ravu::native::testing
