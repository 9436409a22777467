/*
 * Checks that "when" and "match" nodes place their chosen children straight into the surrounding
 * column, between its other widgets and in node order. The tests build one tree, change it with
 * set ops and compare the ids that laid_out reads back from the GTK box.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

// The accessible ids of the column's widgets, in the order they are laid out.
std::vector<std::string> laid_out(WindowDriver& driver, std::string_view column) {
  std::vector<std::string> ids;
  auto* box = driver.find(column)->container.get();
  // The order comes from GTK's own child list; the ids only put names to the widgets. A child that
  // matches none of them is skipped, so a new node in the tree must be added to this list to be
  // seen.
  for (auto* child = gtk_widget_get_first_child(box); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    for (std::string id : {"head", "a", "b", "on", "off", "same", "blank", "tail"}) {
      auto* node = driver.find(id);
      if (node != nullptr && node->outer.get() == child) ids.push_back(id);
    }
  }
  return ids;
}

std::string text_op(int node, int parent, std::string_view id, int index,
                    std::string_view props = R"({"text":"x"})") {
  // The id goes in as an extra field of the op, beside the props; the "case" that a match compares
  // belongs in the props.
  return create_op(node, parent, "text", props, std::format(R"("id":"{}")", id), index);
}

// head, when{a, b}, match{on: "true", off: "false", same: "true", blank: ""}, tail
std::string tree() {
  // Indexes count within the direct parent: the column has head, when, match and tail at 0 to 3,
  // however many widgets the middle two show. The when starts without "shown" and so hides a and
  // b.
  return ops_of(
      {kRootOp, create_op(1, 0, "column", "{}", R"("id":"col")"), text_op(2, 1, "head", 0),
       create_op(3, 1, "when", "{}", "", 1), text_op(4, 3, "a", 0), text_op(5, 3, "b", 1),
       create_op(6, 1, "match", R"({"value":true})", "", 2),
       text_op(7, 6, "on", 0, R"({"text":"x","case":"true"})"),
       text_op(8, 6, "off", 1, R"({"text":"x","case":"false"})"),
       text_op(9, 6, "same", 2, R"({"text":"x","case":"true"})"),
       text_op(10, 6, "blank", 3, R"({"text":"x","case":""})"), text_op(11, 1, "tail", 3)});
}

TEST(ConditionalNodes, AWhenAndAMatchShowTheirChildrenInNodeOrder) {
  run_application([] {
    WindowDriver driver;
    driver.apply(tree());
    using Ids = std::vector<std::string>;
    // The boolean true selects the case text "true", and both children with that case appear.
    EXPECT_EQ(laid_out(driver, "col"), (Ids{"head", "on", "same", "tail"}));
    driver.apply(R"([{"op":"set","node":3,"props":{"shown":true}},
                     {"op":"set","node":6,"props":{"value":false}}])");
    EXPECT_EQ(laid_out(driver, "col"), (Ids{"head", "a", "b", "off", "tail"}));
    // A number, like a missing value, stands for the empty case.
    driver.apply(R"([{"op":"set","node":6,"props":{"value":5}}])");
    EXPECT_EQ(laid_out(driver, "col"), (Ids{"head", "a", "b", "blank", "tail"}));
    // The string "true" picks the same children as the boolean did.
    driver.apply(R"([{"op":"set","node":6,"props":{"value":"true"}}])");
    EXPECT_EQ(laid_out(driver, "col"), (Ids{"head", "a", "b", "on", "same", "tail"}));
  });
}

TEST(ConditionalNodes, AThousandTogglesKeepNodeOrder) {
  run_application([] {
    WindowDriver driver;
    driver.apply(tree());
    using Ids = std::vector<std::string>;
    for (int i = 0; i < 1000; ++i) {
      // Visibility repeats every 2 rounds and the value every 3, so each 6 rounds pass through all
      // combinations: i = 0 is hidden with "true", i = 1 shown with "false", i = 2 hidden with the
      // empty case.
      bool odd = i % 2 == 1;
      driver.apply(std::format(R"([{{"op":"set","node":3,"props":{{"shown":{}}}}},
                                  {{"op":"set","node":6,"props":{{"value":"{}"}}}}])",
                               odd, i % 3 == 0 ? "true" : (i % 3 == 1 ? "false" : "")));
    }
    // The last toggle: i = 999, shown, case "true".
    EXPECT_EQ(laid_out(driver, "col"), (Ids{"head", "a", "b", "on", "same", "tail"}));
    // An unselected child stays in the node tree, where find still returns it, but is not mounted.
    EXPECT_FALSE(driver.find("off")->mounted);
  });
}

}  // namespace
}  // namespace ravu::native::testing
