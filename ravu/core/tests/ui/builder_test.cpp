/*
 * Writes small node trees with the builder helpers, has build_view turn them into a descriptor,
 * and checks the result or the fault text. Three of the tests share sample(), whose tree joins a
 * plain column, a list with a nested repeat and a dialog. They rest on one numbering: nodes count
 * in pre-order from the window at 0, rows' template nodes included, and bindings and actions refer
 * to nodes by those numbers. Adding a node to the shared tree therefore shifts the expected
 * numbers after it.
 */
#include "ravu/core/ui/builder.hpp"

#include <gtest/gtest.h>

#include "ravu/core/ui/descriptor.hpp"

namespace ravu::ui {
namespace {

using namespace nodes;

// The declaration order matters: an action is recorded by its position here, so sign_in is 0 and
// open_thread is 1, which the action test compares.
enum class Action : std::uint32_t { sign_in, open_thread, pick_label };

// A slot is a position in the inputs given to build_view. Slot 1 needs two inputs, which is why
// tests that use kThreads pass another input ahead of "threads".
constexpr InputSlot kGateError{0};
constexpr InputSlot kThreads{1};

// gap and centered set properties and take no number, so the column's children are the icon 2, the
// text 3, the banner 4 and the button 5.
Node sign_in_gate() {
  return column(gap("section"), centered(), app_icon(),
                text("zarno").id("wordmark").style("display"), banner(kGateError).id("gate-error"),
                button("Sign in").id("sign-in-desk").on_press(Action::sign_in));
}

// The row nests to three levels: the item is 7, its text 8 and its repeat 9, and the repeat's
// badge is 10. The outer field "labels" supplies the repeat's rows, so it has to be in the list's
// own fields as well.
Node thread_list() {
  return list(item(text(field("subject")), repeat(badge(field("name")).on_press(Action::pick_label))
                                               .rows(field("labels"), "name", {"name"}))
                  .on_press(Action::open_thread))
      .rows(kThreads, "id", {"subject", "labels"})
      .id("threads");
}

ViewDescriptor sample() {
  auto view = build_view("main", window(sign_in_gate(), thread_list(), dialog("Confirm")),
                         {{"gate-error", nullptr}, {"threads", json::Array()}});
  EXPECT_TRUE(view) << view.error().text();
  return *view;
}

TEST(Builder, NumbersNodesInPreOrderAndStoresTemplatesNested) {
  auto view = sample();
  // window 0, column 1 with its children 2..5, list 6 with its template 7..10, dialog 11.
  ASSERT_EQ(view.nodes.size(), 8u);
  // Position and number agree only as far as the first list. From there on a node's number has to
  // be read from its node member.
  EXPECT_EQ(view.nodes[0].kind, "window");
  EXPECT_FALSE(view.nodes[0].parent);
  EXPECT_EQ(view.nodes[3].id, "wordmark");
  EXPECT_EQ(view.nodes[3].parent, 1u);
  // The index counts among siblings from zero: the wordmark comes second, after the app icon.
  EXPECT_EQ(view.nodes[3].index, 1u);
  const auto& threads = view.nodes[6];
  EXPECT_EQ(threads.node, 6u);
  EXPECT_EQ(threads.index, 1u);
  ASSERT_EQ(threads.templates.size(), 1u);
  const auto& row = threads.templates[0];
  EXPECT_EQ(row.node, 7u);
  EXPECT_EQ(row.parent, 6u);
  ASSERT_EQ(row.templates.size(), 2u);
  // The repeat is the second child of the row, and its badge sits one template level deeper.
  EXPECT_EQ(row.templates[1].templates[0].node, 10u);
  // Template nodes 7 to 10 live inside the list's entry and not in the outer vector, so the dialog
  // is at position 7 with number 11.
  EXPECT_EQ(view.nodes[7].node, 11u);
  EXPECT_EQ(view.nodes[7].parent, 0u);
  EXPECT_EQ(view.nodes[7].index, 2u);
  EXPECT_EQ(node_named(view.nodes, "sign-in-desk")->node, 5u);
  EXPECT_EQ(node_named(view.nodes, "missing"), nullptr);
}

TEST(Builder, BindsListRowsToTheirInputAndNestedRowsToTheirField) {
  auto view = sample();
  ASSERT_EQ(view.inputs[1].lists.size(), 1u);
  // The banner uses slot 0 and the list slot 1, so the list's binding hangs on the second input.
  const auto& binding = view.inputs[1].lists[0];
  EXPECT_EQ(binding.node, 6u);
  EXPECT_EQ(binding.key, "id");
  ASSERT_EQ(binding.fields.size(), 2u);
  EXPECT_FALSE(binding.fields[0].list);
  ASSERT_TRUE(binding.fields[1].list);
  EXPECT_EQ(binding.fields[1].list->key, "name");
  // The nested binding keeps node 0, although its repeat is node 9: it is reached through the
  // field of the outer row, not through an input.
  EXPECT_EQ(binding.fields[1].list->node, 0u);
  EXPECT_TRUE(view.inputs[0].lists.empty());
}

TEST(Builder, RecordsActionsWithTheirNodesAndMarksRowActionsKeyed) {
  auto view = sample();
  // Actions are recorded in the pre-order of their nodes: button 5, row 7, badge 10. The two
  // inside the list are keyed, because their node number alone does not tell which row fired.
  ASSERT_EQ(view.actions.size(), 3u);
  EXPECT_EQ(view.actions[0].node, 5u);
  EXPECT_EQ(view.actions[0].event, "press");
  EXPECT_EQ(view.actions[0].index, 0u);
  EXPECT_FALSE(view.actions[0].keyed);
  EXPECT_EQ(view.actions[1].node, 7u);
  EXPECT_EQ(view.actions[1].index, 1u);
  EXPECT_TRUE(view.actions[1].keyed);
  EXPECT_EQ(view.actions[2].node, 10u);
  EXPECT_TRUE(view.actions[2].keyed);
}

TEST(Builder, LetsAListGroupItsRowsByOneOfTheirFields) {
  // The section field "band" is also listed in the rows' fields. The "section" case of the
  // rejection test shows the fault when it is not.
  auto built = build_view("v",
                          window(list(prop("section", field("band")), text(field("subject")))
                                     .rows(kThreads, "id", {"band", "subject"})),
                          {{"title", nullptr}, {"threads", json::Array{}}});
  ASSERT_TRUE(built) << built.error().text();
}

// The icon kind reads its icon from "name", so a bare icon, fixed or from a row, lands there.
TEST(Builder, GivesABareIconValueToTheIconsName) {
  auto view = build_view(
      "v", window(icon("search"), list(icon(field("glyph"))).rows(kThreads, "id", {"glyph"})),
      {{"title", nullptr}, {"threads", json::Array{}}});
  ASSERT_TRUE(view) << view.error().text();
  const auto& fixed = view->nodes[1];
  ASSERT_EQ(fixed.kind, "icon");
  EXPECT_NE(fixed.prop("name"), nullptr);
  EXPECT_EQ(fixed.prop("icon"), nullptr);
  // The icon is the list's row template itself, with no item around it, so it is the first
  // template of node 2.
  const auto& row = view->nodes[2].templates.at(0);
  ASSERT_EQ(row.kind, "icon");
  EXPECT_NE(row.prop("name"), nullptr);
}

// The host finds a popover's anchor by its number; the tree may name it instead.
TEST(Builder, GivesAnAnchorNamedInTheTreeItsNodesNumber) {
  auto view = build_view(
      "v",
      window(column(button("Account").id("me")), popover(prop("anchor", "me"), text("Sign out"))),
      {});
  ASSERT_TRUE(view) << view.error().text();
  const auto* anchor = node_named(view->nodes, "me");
  ASSERT_NE(anchor, nullptr);
  // The window is 0, the column 1, the button 2 and the popover 3, so the anchor "me" has to
  // become the static value 2.
  const auto& popover = view->nodes[3];
  ASSERT_EQ(popover.kind, "popover");
  const auto* given = popover.prop("anchor");
  ASSERT_NE(given, nullptr);
  const auto* number = std::get_if<property::Static>(&given->value);
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->value, StaticValue(anchor->node));
}

TEST(Builder, TakesChildrenFromAList) {
  // A vector of nodes is spliced in after the single child: "first" is node 2 and the three labels
  // are 3 to 5, which makes six nodes and gives "three" the index 3.
  std::vector<Node> items;
  for (auto label : {"one", "two", "three"}) items.push_back(text(label));
  auto view = build_view("v", window(column(text("first"), std::move(items))), {});
  ASSERT_TRUE(view);
  ASSERT_EQ(view->nodes.size(), 6u);
  EXPECT_EQ(view->nodes[5].index, 3u);
}

TEST(Builder, RejectsTreesItCannotResolve) {
  struct Case {
    const char* what;
    Node root;
    const char* fault;
  };
  // The trees are built against two inputs, "a" and "b", and one choice set "Layout" whose sole
  // case is "wide". So slot 5 is out of range, "Glyph" is unknown and "tall" is not a case, while
  // kThreads is a valid slot and leaves the fields as the fault in the cases that use it.
  Case cases[] = {
      {"root", column(), "the root of a view must be a window node"},
      {"kind", window(Node("blink")), "unknown node kind \"blink\""},
      {"name", window(text("a").id("x"), text("b").id("x")), "node name \"x\" is given twice"},
      {"slot", window(text(InputSlot{5})), "no input at slot 5"},
      {"gap", window(column(gap("huge"))), "unknown gap metric"},
      {"choices", window(segmented().choices("Glyph")), "unknown choice set \"Glyph\""},
      {"bare value", window(column("loose")), "a \"column\" node takes no bare value"},
      {"overlay", window(column(dialog())), "a \"dialog\" node must be a child of the window"},
      {"field", window(text(field("subject"))), "property \"text\" reads a row outside any list"},
      {"choice payload", window(button().on("press", Action::sign_in, payload::choice("Glyph"))),
       "unknown choice set \"Glyph\""},
      {"choice constant",
       window(button().on("press", Action::sign_in, payload::choice("Layout"), "tall")),
       "\"tall\" is not a case of \"Layout\""},
      {"nested", window(list(repeat().rows(field("tags"), "id", {})).rows(kThreads, "id", {})),
       "\"tags\" is not a field of the enclosing list"},
      {"section", window(list(prop("section", field("band"))).rows(kThreads, "id", {"id"})),
       "section \"band\" is not a field of the list's rows"},
      {"anchor", window(popover(prop("anchor", "nowhere"))), "anchor \"nowhere\" names no node"},
  };
  for (auto& each : cases) {
    auto built = build_view("v", std::move(each.root), {{"a", nullptr}, {"b", nullptr}},
                            {{"Layout", {{"wide", "Wide", {}, {}, {}}}}});
    // Stops at the first tree that builds, since a successful result has no error to read.
    ASSERT_FALSE(built) << each.what;
    EXPECT_EQ(built.error().text(), each.fault) << each.what;
  }
}

}  // namespace
}  // namespace ravu::ui
