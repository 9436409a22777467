/*
 * Checks how the tree kind places its leaves and how it answers keys, acts, props and the pointer.
 * The layout test calls kinds::tree_layout directly; the others build a window through a
 * WindowDriver inside run_application, send JSON ops and read back events or state. leaves and
 * tree_op write that JSON, with the tree as node 1 and id "tree", which the later set ops and acts
 * rely on. The hover test also calls tree_layout, to learn where a leaf lies in the real widget.
 */
#include "ravu/native/linux/kinds/tree.hpp"

#include <format>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

TEST(TreeLayout, LeavesFillRowsAtTheirSpacingAndLaterRowsSitBetween) {
  struct Case {
    int count;
    int width;
    int rows;
    double spacing;
  };
  for (auto c :
       {Case{11, 264, 1, 24}, Case{12, 264, 2, 40}, Case{3, 264, 1, 64}, Case{1, 264, 1, 0},
        Case{0, 264, 0, 0}, Case{50, 2147483647, 1, 64}, Case{5, 10, 5, 0}}) {
    // Eleven leaves at spacing 24 put the outer centres 240 apart, which fits 264; a twelfth
    // splits them into two rows and the spacing grows to 40. Three leaves, or fifty at the largest
    // int width, get 64. One leaf has no neighbour, so its spacing is 0, and at width 10 five
    // leaves end up one to a row.
    auto rows = kinds::tree_layout(c.count, nullptr, nullptr, c.width);
    EXPECT_EQ(rows.rows, c.rows) << c.count << " at " << c.width;
    EXPECT_DOUBLE_EQ(rows.spacing, c.spacing) << c.count << " at " << c.width;
  }
  std::vector<double> x;
  std::vector<int> row;
  kinds::tree_layout(3, &x, &row, 264);
  // The centres lie 64 apart around the middle of the width: 264 / 2 = 132, with 68 and 196 on
  // either side.
  EXPECT_EQ(x, (std::vector<double>{68, 132, 196}));
  // Ten leaves at width 168: two rows of five, the second shifted half a spacing to the right.
  auto ten = kinds::tree_layout(10, &x, &row, 168);
  ASSERT_EQ(ten.rows, 2);
  // Index 5 is the first leaf of the second row, index 0 the first leaf of the first.
  EXPECT_DOUBLE_EQ(x[5] - x[0], ten.spacing / 2);
  EXPECT_EQ(row[5], 1);
  // Nine leaves: rows of five and four, whose plain centred places already alternate.
  kinds::tree_layout(9, &x, &row, 168);
  // With spacing s, a centred row of five starts 2s left of the middle and a row of four 1.5s, so
  // they are half a spacing apart already. A further half shift would put the leaves of both rows
  // in line.
  EXPECT_DOUBLE_EQ(x[5] - x[0], kinds::tree_layout(9, nullptr, nullptr, 168).spacing / 2);
}

std::string leaves(std::initializer_list<const char*> keys) {
  std::string out = "[";
  for (const char* key : keys) {
    // The size is 1 while out holds just the opening bracket, so the first leaf gets no comma.
    // Keys go in unescaped and must hold no quotes or backslashes.
    out += std::format(R"({}{{"key":"{}","tone":"accent","name":"Leaf {}"}})",
                       out.size() > 1 ? "," : "", key, key);
  }
  return out + "]";
}

// leaf_list goes in as raw JSON. events is added straight after the id, so it must be empty or
// begin with a comma.
std::string tree_op(std::string_view leaf_list, std::string_view events) {
  return create_op(1, 0, "tree",
                   std::format(R"({{"label":"Agents","root":"Desk","leaves":{}}})", leaf_list),
                   std::format(R"("id":"tree"{})", events));
}

TEST(Tree, KeysPressLeavesAndSelectNamesOne) {
  run_application([] {
    WindowDriver driver;
    driver.apply(
        ops_of({kRootOp, tree_op(leaves({"a", "b", "c"}), R"(,"events":["press","hover"])")}));
    ASSERT_TRUE(driver.wait_shown());
    auto* widget = driver.find("tree")->inner.get();
    EXPECT_TRUE(gtk_widget_get_focusable(widget));
    EXPECT_GT(gtk_widget_get_height(widget), 112);
    gtk_widget_grab_focus(widget);
    ASSERT_TRUE(driver.wait_for([&] { return gtk_widget_has_focus(widget); }));
    // The tree needs the focus before keys are sent. One Right moves on from the first leaf, so
    // Return presses b.
    ASSERT_TRUE(driver.press_keys("Right Return"));
    ASSERT_TRUE(driver.wait_for([&] { return !driver.events("press").empty(); }));
    EXPECT_EQ(nodes::member(driver.events("press")[0], "value")->as_string(), "b");
    driver.clear_events();
    EXPECT_EQ(driver.act("tree", "select", json::Object{{"values", json::Array{"c"}}}),
              std::nullopt);
    ASSERT_EQ(driver.events("press").size(), 1u);
    EXPECT_EQ(nodes::member(driver.events("press")[0], "value")->as_string(), "c");
    EXPECT_EQ(driver.act("tree", "select", json::Object{{"values", json::Array{"z"}}}),
              "no leaf 'z'");
    // A bare string in place of the array gives no key, so the refusal quotes an empty one.
    EXPECT_EQ(driver.act("tree", "select", json::Object{{"values", "a"}}), "no leaf ''");
  });
}

TEST(Tree, WithoutPressTheTreeTakesNoFocusAndSelectFails) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, tree_op(leaves({"a"}), "")}));
    ASSERT_TRUE(driver.wait_shown());
    EXPECT_FALSE(gtk_widget_get_focusable(driver.find("tree")->inner.get()));
    EXPECT_EQ(driver.act("tree", "select", json::Object{{"values", json::Array{"a"}}}),
              "the tree does not press");
  });
}

TEST(Tree, TheHoveredPropIsTheStateAndAGoneLeafEndsTheHover) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of({kRootOp, tree_op(leaves({"a", "b"}), R"(,"events":["press","hover"])")}));
    ASSERT_TRUE(driver.wait_shown());
    driver.apply(std::format(R"([{{"op":"set","node":1,"props":{{"leaves":{},"hovered":"b"}}}}])",
                             leaves({"a", "b"})));
    EXPECT_EQ(driver.read("tree").value, "b");
    // An unknown key clears the hover instead of keeping b.
    driver.apply(std::format(R"([{{"op":"set","node":1,"props":{{"leaves":{},"hovered":"x"}}}}])",
                             leaves({"a", "b"})));
    EXPECT_EQ(driver.read("tree").value, std::nullopt);
    // The pointer's hover follows its leaf's key through a reorder and ends when the leaf goes.
    auto* widget = driver.find("tree")->inner.get();
    GtkEventController* motion = nullptr;
    auto* controllers = gtk_widget_observe_controllers(widget);
    for (guint i = 0; i < g_list_model_get_n_items(controllers) && motion == nullptr; ++i) {
      auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
      if (g_strcmp0(gtk_event_controller_get_name(controller), "ravu-hover") == 0)
        motion = controller;
      // g_list_model_get_item hands over a reference. It can be dropped at once because the widget
      // keeps its controllers alive.
      g_object_unref(controller);
    }
    g_object_unref(controllers);
    ASSERT_NE(motion, nullptr);
    std::vector<double> x;
    std::vector<int> row;
    kinds::tree_layout(2, &x, &row, gtk_widget_get_width(widget));
    double y = 0;
    // tree_layout gives a leaf's x and row but no y, so the probe moves down the first leaf's
    // column a pixel at a time until the tree reads a. If nothing is hit, y stays 0 and the
    // assertion after the loop fails.
    for (double probe = 0; probe < gtk_widget_get_height(widget); probe += 1) {
      g_signal_emit_by_name(motion, "motion", x[0], probe);
      if (driver.read("tree").value == "a") {
        y = probe;
        break;
      }
    }
    ASSERT_GT(y, 0);
    driver.apply(
        std::format(R"([{{"op":"set","node":1,"props":{{"leaves":{}}}}}])", leaves({"b", "a"})));
    // b now has the first place, where the pointer last was, yet the hover stays on a.
    EXPECT_EQ(driver.read("tree").value, "a");
    driver.clear_events();
    driver.apply(
        std::format(R"([{{"op":"set","node":1,"props":{{"leaves":{}}}}}])", leaves({"b"})));
    auto hovers = driver.events("hover");
    ASSERT_EQ(hovers.size(), 1u);
    EXPECT_EQ(nodes::member(hovers[0], "value")->as_string(), "");
  });
}

TEST(Gallery, TreesDrawInLightAndDark) {
  std::string many = "[";
  const char* tones[] = {"accent", "success", "warn", "danger", "muted", "working"};
  // Fourteen leaves go through the six tones more than twice, with k6 starting again at accent.
  // Just k3 pulses, and the hovered k5 has the tone "working".
  for (int i = 0; i < 14; ++i) {
    many += std::format(R"({}{{"key":"k{}","tone":"{}","pulse":{}}})", i > 0 ? "," : "", i,
                        tones[i % 6], i == 3 ? "true" : "false");
  }
  many += "]";
  auto ops = ops_of(
      {kRootOp,
       create_op(
           1, 0, "tree",
           std::format(R"({{"label":"Agents","root":"Front desk","leaves":{},"hovered":"k5"}})",
                       many),
           R"("id":"tree","events":["press"])")});
  run_application([&] { expect_light_and_dark("tree", 420, 320, ops); });
}

}  // namespace
}  // namespace ravu::native::testing
