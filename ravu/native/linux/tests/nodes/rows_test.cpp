/*
 * Checks how a row template becomes nodes for each row, how a changed field reaches its control,
 * and what a new key changes. make_rows sends the template through the driver but builds the rows
 * by calling instantiate directly, so the tests hold each row's nodes and data and pass them to
 * update_row and rekey_instance themselves.
 */
#include "ravu/native/linux/nodes/rows.hpp"

#include <gtest/gtest.h>

#include "ravu/native/linux/gtk/compat.hpp"
#include "ravu/native/linux/nodes/events.hpp"
#include "ravu/native/linux/nodes/json.hpp"
#include "ravu/native/linux/nodes/tree.hpp"
#include "ravu/native/linux/tests/nodes/fixture.hpp"
#include "ravu/native/linux/tests/support/application.hpp"
#include "ravu/native/linux/tests/support/driver.hpp"

namespace ravu::native::testing {
namespace {

using nodes::Node;

// A column whose template is a row of a sender and a subject.
constexpr const char* kThreads =
    R"({"op":"create","node":1,"parent":0,"index":0,"kind":"column","props":{},"id":"threads","template":[{"node":2,"index":0,"kind":"row","props":{"gap":"row"},"template":[{"node":3,"index":0,"kind":"text","id":"sender","props":{"text":{"field":"from"}}},{"node":4,"index":1,"kind":"text","id":"subject","props":{"text":{"field":"subject"},"style":"heading"}}]}]})";

std::string label_text(const Node& node) { return gtk_label_get_text(GTK_LABEL(node.inner.get())); }

// The three vectors run in parallel: index i gives one row's top node, its data and its sequences.
struct Rows {
  Node* owner;
  std::vector<std::shared_ptr<Node>> tops;
  std::vector<json::Object> items;
  std::vector<json::Object> sequences;
};

// Rows get the keys "r0", "r1" and so on in the order given. In each top node, children[0] is the
// sender and children[1] the subject.
Rows make_rows(WindowDriver& driver,
               std::initializer_list<std::pair<const char*, const char*>> rows) {
  driver.apply(ops_of({kRootOp, kThreads}));
  Rows out{nodes::find_node(*driver.state(), 1), {}, {}, {}};
  int i = 0;
  for (auto [from, subject] : rows) {
    out.items.push_back(json::Object{{"from", from}, {"subject", subject}});
    out.sequences.emplace_back();
    out.tops.push_back(nodes::instantiate(*out.owner->definitions[0], &out.items.back(),
                                          std::format("r{}", i++), out.owner, nullptr));
  }
  return out;
}

// The field "missing" is not in the item, so "text" is kept with a null value rather than left
// out, and "tone", which is no field reference, passes through unchanged.
TEST(RowInstances, AFieldTheRowLacksGivesNull) {
  json::Object definition{{"text", json::Object{{"field", "missing"}}}, {"tone", "muted"}};
  json::Object item{{"from", "Ada"}};
  EXPECT_EQ(json::write(json::Value(nodes::props_for_row(definition, &item))),
            R"({"text":null,"tone":"muted"})");
}

TEST(RowInstances, OneChangedFieldUpdatesOneControlAndLeavesTheOtherRowsAlone) {
  run_application([] {
    WindowDriver driver;
    auto rows = make_rows(driver, {{"Ada", "Lunch"}, {"Grace", "Compilers"}});
    auto& second = *rows.tops[1];
    // This is a copy, taken before the update, so the first row can be compared with its earlier
    // state at the end.
    auto before_first = rows.tops[0]->children[1]->props;
    ASSERT_EQ(label_text(*second.children[1]), "Compilers");

    // The span covers just the second row's top node. The change names the subject alone, and
    // update_row also merges it into items[1], where "from" stays as it was.
    ASSERT_TRUE(nodes::update_row(rows.owner->definitions, std::span(&rows.tops[1], 1),
                                  rows.items[1], rows.sequences[1],
                                  json::Object{{"subject", "Compilers, again"}}, nullptr));
    EXPECT_EQ(label_text(*second.children[1]), "Compilers, again");
    EXPECT_EQ(label_text(*second.children[0]), "Grace");
    EXPECT_EQ(json::write(json::Value(rows.items[1])),
              R"({"from":"Grace","subject":"Compilers, again"})");
    EXPECT_TRUE(
        nodes::same(json::Value(rows.tops[0]->children[1]->props), json::Value(before_first)));
  });
}

TEST(RowInstances, AReKeyedRowIsFoundByItsNewKeyAndStartsItsEchoesAgain) {
  run_application([] {
    WindowDriver driver;
    auto rows = make_rows(driver, {{"Ada", "Lunch"}});
    auto& subject = *rows.tops[0]->children[1];
    // A sequence other than zero is set so that the reset by the new key can be seen.
    subject.echo_sequence = 4;
    EXPECT_EQ(nodes::accessible_id(subject), "threads/r0/subject");
    // The new key has to reach the child nodes as well as the top one, and the id set on the GTK
    // widget too. The slash in "t/9" appears as %2F in each id.
    nodes::rekey_instance(rows.tops, "t/9");
    EXPECT_EQ(nodes::accessible_id(subject), "threads/t%2F9/subject");
    EXPECT_EQ(subject.echo_sequence, 0u);
    EXPECT_EQ(nodes::accessible_id(*rows.tops[0]), "threads/t%2F9");
    EXPECT_EQ(gtk::accessible_id(rows.tops[0]->outer.get()), "threads/t%2F9");
  });
}

}  // namespace
}  // namespace ravu::native::testing
