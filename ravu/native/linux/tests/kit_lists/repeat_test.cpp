/*
 * Checks the repeat node, which makes one copy of its template per row and places the copies
 * straight into its parent's container. Outside a list its rows come from insert, move, update and
 * remove operations; inside a list row they follow the array in a field of that row. The tests
 * read the label texts in widget order and compare instance pointers where copies must be kept
 * rather than made again.
 */
#include <gtest/gtest.h>

#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/kit_lists/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using nodes::Node;

// The texts of the box's labels, in widget order.
std::string shown_labels(GtkWidget* box) {
  std::string out;
  for (auto* child = gtk_widget_get_first_child(box); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    // Takes a child that is a label itself or one whose first child is a label. Other children add
    // nothing to the text.
    auto* label = GTK_IS_LABEL(child) ? child : gtk_widget_get_first_child(child);
    if (label != nullptr && GTK_IS_LABEL(label)) {
      out += (out.empty() ? "" : ",") + std::string(gtk_label_get_text(GTK_LABEL(label)));
    }
  }
  return out;
}

// The template's text node gets the id one above the repeat's, so each call uses up two ids: 2 and
// 3 for a repeat with id 2.
std::string repeat_op(int node, int parent) {
  return create_op(
      node, parent, "repeat", "{}",
      std::format(
          R"("template":[{{"node":{},"index":0,"kind":"text","props":{{"text":{{"field":"name"}}}}}}])",
          node + 1));
}

// Aimed at node 2, where the test puts its repeat. The rest is joined on right after the key, so
// it has to be empty or begin with a comma.
std::string repeat_row(std::string_view op, std::string_view key, std::string_view rest) {
  return std::format(R"({{"op":"{}","node":2,"key":"{}"{}}})", op, key, rest);
}

TEST(RepeatNode, RowOperationsPlaceTheRowsInTheParentInRowOrder) {
  run_application([] {
    WindowDriver driver;
    // Ada and Grace go in at 0 and 1, then Edsger at 0 pushes both down, which gives
    // Edsger,Ada,Grace.
    driver.apply(
        ops_of({kRootOp, create_op(1, 0, "column", "{}", R"("id":"chips")"), repeat_op(2, 1),
                repeat_row("insert", "a", R"(,"index":0,"row":{"name":"Ada"})"),
                repeat_row("insert", "b", R"(,"index":1,"row":{"name":"Grace"})"),
                repeat_row("insert", "c", R"(,"index":0,"row":{"name":"Edsger"})")}));
    auto* column = driver.find("chips")->container.get();
    EXPECT_EQ(shown_labels(column), "Edsger,Ada,Grace");
    // The move takes c out and puts it last: Ada,Grace,Edsger. Then Ada is renamed and Grace
    // removed, leaving two rows.
    driver.apply(ops_of({repeat_row("move", "c", R"(,"index":2)"),
                         repeat_row("update", "a", R"(,"row":{"name":"Ada L."})"),
                         repeat_row("remove", "b", "")}));
    EXPECT_EQ(shown_labels(column), "Ada L.,Edsger");

    struct Case {
      std::string op;
      const char* error;
    };
    // With rows a and c left, an insert may go up to index 2 and a move up to index 1, so 5 and 2
    // are refused. The others are a repeated key, an unknown key and a row that is not an object.
    // The labels are compared once more at the end to show that none of them changed the rows.
    const Case cases[] = {
        {repeat_row("insert", "a", R"(,"index":0,"row":{"name":"again"})"),
         "invalid repeat insert"},
        {repeat_row("insert", "d", R"(,"index":5,"row":{"name":"far"})"), "invalid repeat insert"},
        {repeat_row("move", "a", R"(,"index":2)"), "invalid repeat move"},
        {repeat_row("remove", "q", ""), "invalid repeat row key"},
        {repeat_row("update", "a", R"(,"row":[1])"), "invalid repeat update"},
    };
    for (const auto& c : cases) EXPECT_EQ(driver.apply_failing(ops_of({c.op})), c.error) << c.op;
    EXPECT_EQ(shown_labels(column), "Ada L.,Edsger");
  });
}

TEST(RepeatNode, ARepeatInARowFollowsItsItemsWithoutRemakingRows) {
  run_application([] {
    WindowDriver driver(480, 300);
    driver.apply(ops_of(
        {kRootOp,
         create_op(
             1, 0, "list", "{}",
             R"("id":"threads","template":[{"node":2,"index":0,"kind":"row","props":{},"template":[{"node":3,"index":0,"kind":"repeat","props":{"items":{"field":"labels"}},"template":[{"node":4,"index":0,"kind":"text","props":{"text":{"field":"name"}}}]}]}])"),
         R"({"op":"insert","node":1,"index":0,"key":"t","row":{"labels":[{"key":"a","row":{"name":"A"}},{"key":"b","row":{"name":"B"}},{"row":{"name":"keyless"}},{"key":"a","row":{"name":"twice"}}]}})"}));
    ASSERT_TRUE(driver.wait_shown());
    Node* row = nullptr;
    ASSERT_TRUE(driver.wait_for([&] { return (row = driver.find("threads/t")) != nullptr; }));
    auto* box = row->container.get();
    // The entry without a key and the second entry with key a are left out, so four items give two
    // rows.
    EXPECT_EQ(shown_labels(box), "A,B");
    auto before = nodes::instances_of(*row->children[0]);
    ASSERT_EQ(before.size(), 2u);

    driver.apply(ops_of(
        {R"({"op":"update","node":1,"key":"t","row":{"labels":[{"key":"b","row":{"name":"B"}},{"key":"a","row":{"name":"A"}}]}})"}));
    EXPECT_EQ(shown_labels(box), "B,A");
    auto after = nodes::instances_of(*row->children[0]);
    // The same two instances in swapped order: items are matched by key, so reordering them moves
    // the copies and makes no new ones.
    EXPECT_EQ(after, (std::vector<Node*>{before[1], before[0]}));

    driver.apply(ops_of({R"({"op":"update","node":1,"key":"t","row":{"labels":[]}})"}));
    EXPECT_EQ(shown_labels(box), "");
  });
}

// A set of a node of a template nested in rows reaches its copy in every item of every row, and
// the template keeps it for the rows bound later.
TEST(RepeatNode, ASetOfANestedTemplatesNodeReachesEveryCopy) {
  run_application([] {
    WindowDriver driver(480, 300);
    // Both rows carry the same two labels, so the template's text node has four copies in all.
    const std::string labels =
        R"("labels":[{"key":"a","row":{"name":"A"}},{"key":"b","row":{"name":"B"}}])";
    driver.apply(ops_of(
        {kRootOp,
         create_op(
             1, 0, "list", "{}",
             R"("id":"threads","template":[{"node":2,"index":0,"kind":"row","props":{},"template":[{"node":3,"index":0,"kind":"repeat","props":{"items":{"field":"labels"}},"template":[{"node":4,"index":0,"kind":"text","props":{"text":{"field":"name"}}}]}]}])"),
         R"({"op":"insert","node":1,"index":0,"key":"t","row":{)" + labels + "}}",
         R"({"op":"insert","node":1,"index":1,"key":"u","row":{)" + labels + "}}"}));
    ASSERT_TRUE(driver.wait_shown());
    ASSERT_TRUE(driver.wait_for([&] { return driver.find("threads/u") != nullptr; }));
    // Node 4 is named without a key, so the set is meant for the template and all its copies.
    driver.apply(ops_of({R"({"op":"set","node":4,"props":{"tone":"muted"}})"}));
    for (const char* ref : {"threads/t", "threads/u"}) {
      SCOPED_TRACE(ref);
      auto items = nodes::instances_of(*driver.find(ref)->children[0]);
      ASSERT_EQ(items.size(), 2u);
      for (auto* item : items) EXPECT_EQ(nodes::get_string(item->props, "tone"), "muted");
    }
    // The definition is what later rows are made from, so it has to hold the new value as well as
    // the copies.
    EXPECT_EQ(nodes::get_string(nodes::find_definition(*driver.state(), 4)->props, "tone"),
              "muted");
  });
}

TEST(RepeatNode, ARepeatOutsideRowsIgnoresItsItems) {
  run_application([] {
    WindowDriver driver;
    driver.apply(ops_of(
        {kRootOp, create_op(1, 0, "column", "{}", R"("id":"chips")"),
         create_op(
             2, 1, "repeat", R"({"items":[{"key":"a","row":{"name":"A"}}]})",
             R"("template":[{"node":3,"index":0,"kind":"text","props":{"text":{"field":"name"}}}])")}));
    // The items are given as a plain array in the props and the repeat stands in no row, so
    // nothing is made from them.
    EXPECT_EQ(shown_labels(driver.find("chips")->container.get()), "");
  });
}

}  // namespace
}  // namespace ravu::native::testing
