/*
 * Checks the step from a built view to the ops sent to the host, and the queries made on its
 * descriptors. One shared tree, built once, combines lists, nested repeats, a table and web nodes,
 * and the create tests ask for single nodes of it by id. Nodes inside rows live in the templates
 * of their list and not in the view's top-level node list, which is why many of the checks ask
 * whether nested nodes are found. The rest covers size-class changes, choice values, the kind
 * table and native kinds.
 */
#include "ravu/core/ui/tree.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "ravu/core/ui/builder.hpp"
#include "ravu/core/ui/descriptor.hpp"
#include "ravu/core/ui/kinds.hpp"
#include "ravu/core/ui/native_view.hpp"

namespace ravu::ui::testing {
namespace {

using namespace nodes;

// Each slot is the position of its value in the input list passed to build_view.
constexpr InputSlot kBody{0}, kRemote{1}, kRows{2};

// Node ids: feed 1, web 2, table 3 with col 4 and its text 5, web 6, list 7 with row 8, repeat 9
// with badge 10 and menu 11 (row entries); list 12 with row 13 and a repeat 14 fed by an input.
const ViewDescriptor& tree_view() {
  // Being static, the tree outlives the tests, so references and pointers into its nodes stay
  // valid.
  static const ViewDescriptor built = [] {
    auto view = build_view(
        "tree",
        window(feed().prop("start", "end"),
               web().prop("mode", "app").prop("document", property::HtmlDocument{kBody, kRemote}),
               table(col(text(field("name")))).rows(kRows, "id", {"name"}),
               web().prop("ratio", std::numeric_limits<double>::quiet_NaN()),
               list(item(repeat(badge(field("n"))).rows(field("tags"), "k", {"n"}),
                         menu().prop("entries", property::RowEntries{"tags", std::nullopt,
                                                                     std::nullopt, "k", "n"})))
                   .rows(kRows, "id", {"tags"}),
               list(item(repeat(badge()).prop("items", kRows))).rows(kRows, "id", {})),
        {{"body", "<b>hi</b>"}, {"remote", "yes"}, {"rows", json::Array()}});
    EXPECT_TRUE(view) << view.error().text();
    return *view;
  }();
  return built;
}

// Keeps the order of the view's inputs, since slots refer to values by position.
std::vector<json::Value> initial_values(const ViewDescriptor& view) {
  std::vector<json::Value> out;
  out.reserve(view.inputs.size());
  for (const auto& input : view.inputs) out.push_back(input.initial);
  return out;
}

// Returns text rather than a value so that callers can compare member order too. The id must
// belong to the tree, because the lookup result is dereferenced.
std::string create(std::uint32_t id) {
  const auto& view = tree_view();
  return json::write(
      create_op(view, *node_descriptor(view.nodes, id), initial_values(view), std::nullopt, true));
}

TEST(Tree, CreateObjectsFollowTheKindsRules) {
  EXPECT_EQ(create(1), R"({"op":"create","node":1,"parent":0,"index":0,"kind":"scroll",)"
                       R"("props":{"start":"end"}})");
  auto web = json_of(create(2));
  const auto& props = web.at("props").as_object();
  // The channel script comes after the properties the view set itself.
  EXPECT_EQ((props.end() - 1)->key(), "__ravuChannelScript");
  auto document = std::string(props.at("document").as_string());
  // The remote input holds the string "yes", and the policy still names data: for images. The body
  // is placed in the document as markup, unescaped.
  EXPECT_TRUE(document.contains("img-src data:; style-src 'unsafe-inline'")) << document;
  EXPECT_TRUE(document.ends_with("<body><b>hi</b></body></html>"));
  auto table = json_of(create(3));
  // A table describes its cells under "columns" instead of "template", and those entries are plain
  // descriptions without an "op".
  EXPECT_TRUE(table.as_object().contains("columns"));
  EXPECT_FALSE(table.as_object().contains("template"));
  EXPECT_FALSE(table.at("columns").at(0).as_object().contains("op"));
  // JSON has no way to write NaN, so it becomes null.
  EXPECT_EQ(json::write(json_of(create(6)).at("props")), R"({"ratio":null})");
  // Walks from list 7 to row 8 and then to its second child, menu 11. Entries differ from row to
  // row, so the template holds a reference, "11:entries", in place of a value.
  auto row = json_of(create(7)).at("template").at(0);
  EXPECT_EQ(json::write(row.at("template").at(1).at("props")),
            R"({"entries":{"field":"11:entries"}})");
}

TEST(Tree, TheWindowAsksForClassChangesOnceWhenAnyNodeVariesByClass) {
  auto plain = *build_view("p", window(text("a")), {});
  EXPECT_FALSE(create_op(plain, plain.nodes[0], {}, std::nullopt, true).contains("events"));
  // The varying text sits inside a row template, so the search has to go below the top level. The
  // window must ask for the event, or rows would not follow a class change.
  auto varies =
      *build_view("v",
                  window(list(item(text().prop(by_class("text", {{"compact", "c"}}, "r"))))
                             .rows(InputSlot{0}, "id", {})),
                  {{"rows", json::Array()}});
  auto root = create_op(varies, varies.nodes[0], {json::Array()}, std::nullopt, true);
  EXPECT_EQ(json::write(root.at("events")), R"(["size-class-change"])");
}

TEST(Tree, ClassOpsSetOnlyPropertiesWhoseValueChanges) {
  auto view = *build_view("v",
                          window(text().prop(by_class("text", {{"compact", "c"}}, "r")),
                                 text().prop(by_class("text", {{"compact", "same"}}, "same"))),
                          {});
  json::Array ops;
  // Moving from no class to compact turns the first text from its fallback "r" into "c". The
  // second gives "same" either way and needs no op.
  class_ops(view.nodes, std::nullopt, "compact", ops);
  EXPECT_EQ(json::write(ops), R"([{"op":"set","node":1,"props":{"text":"c"}}])");
  ops.clear();
  // class_ops() adds to the array it is given, hence the clear() before this. Equal classes add
  // nothing, and neither does having no class on both sides.
  class_ops(view.nodes, "compact", "compact", ops);
  class_ops(view.nodes, std::nullopt, std::nullopt, ops);
  EXPECT_TRUE(ops.empty());
}

TEST(Tree, ChoicesAndIconsKeepTheirMemberOrder) {
  ChoiceCase plain{"a", "A", std::nullopt, std::nullopt, std::nullopt};
  ChoiceCase full{"b", "", Icon{"inbox", "mail-unread-symbolic", 0xe001}, "danger", "g"};
  EXPECT_EQ(json::write(choice_value(plain)), R"({"case":"a","label":"A"})");
  // Missing optional members are left out, but an empty label is written. The codepoint 0xe001
  // appears as decimal 57345 and comes before "platform", although Icon takes them the other way
  // round.
  EXPECT_EQ(json::write(choice_value(full)),
            R"({"case":"b","label":"","icon":{"name":"inbox","codepoint":57345,)"
            R"("platform":"mail-unread-symbolic"},"tone":"danger","group":"g"})");
  std::vector<ChoiceSet> sets{{"Layout", {plain, full}}};
  // Both names must match: a known case in an unknown set does not exist.
  EXPECT_TRUE(choice_exists(sets, "Layout", "b"));
  EXPECT_FALSE(choice_exists(sets, "Layout", "c"));
  EXPECT_FALSE(choice_exists(sets, "Glyph", "a"));
  // Infinity is refused instead of being turned into some number.
  EXPECT_FALSE(finite_number("ratio", std::numeric_limits<double>::infinity()));
  EXPECT_EQ(finite_number("ratio", 0.5), json::Value(0.5));
}

TEST(Descriptor, QueriesTellRowsFromNestedRows) {
  const auto& view = tree_view();
  // The index is not the node id. The top level holds 0, 1, 2, 3, 6, 7 and 12, so list 7 is at
  // position 5 and list 12 at position 6.
  const auto& row_template = view.nodes[5].templates;  // list 7
  EXPECT_EQ(node_descriptor(view.nodes, 10)->kind, "badge");
  // Menu 11 is a direct child of the row, while badge 10 belongs to the repeat inside it. A nested
  // node needs the outer row and the inner one to be located, so the two must be told apart.
  EXPECT_TRUE(in_row(row_template, 11));
  EXPECT_FALSE(in_row(row_template, 10));
  EXPECT_TRUE(in_nested_list(view.nodes, 10));
  EXPECT_FALSE(in_nested_list(view.nodes, 11));
  EXPECT_EQ(nested_list_field(row_template, 10), "tags");
  EXPECT_EQ(nested_list_field(row_template, 11), std::nullopt);
  std::vector<const std::vector<NodeDescriptor>*> groups;
  // Collects pointers to the template lists of repeats fed by the row field "tags". The repeat in
  // list 12 takes its items from an input, so it has no field to match.
  collect_nested_templates(row_template, "tags", groups);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->at(0).node, 10u);
  groups.clear();
  collect_nested_templates(view.nodes[6].templates, "rows", groups);  // bound to an input
  EXPECT_TRUE(groups.empty());
}

TEST(Descriptor, TheKindTableNamesFocusableKindsExactly) {
  // Kind names are case-sensitive, and an unknown kind gives a null pointer.
  EXPECT_EQ(ui_nodes::spec("Button"), nullptr);
  EXPECT_EQ(ui_nodes::spec("blink"), nullptr);
  EXPECT_FALSE(ui_nodes::spec("feed")->focusable);
  for (auto kind : {"switch", "web", "native", "text-field", "list"}) {
    EXPECT_TRUE(ui_nodes::spec(kind)->focusable) << kind;
  }
  EXPECT_EQ(ui_nodes::echo("switch")->property, "checked");
  EXPECT_FALSE(ui_nodes::echo("text"));
}

TEST(Descriptor, ViewsWithUnregisteredNativeKindsDoNotOpen) {
  struct Case {
    Node root;
    const char* fault;
  };
  Case cases[] = {
      {window(native()), "native view kind `` is not registered"},
      {window(list(item(native().prop("kind", "map"))).rows(InputSlot{0}, "id", {})),
       "native view kind `map` is not registered"},
  };
  for (auto& each : cases) {
    auto view = *build_view("v", std::move(each.root), {{"rows", json::Array()}});
    auto valid = validate_native_kinds(view.nodes, "linux");
    ASSERT_FALSE(valid);
    EXPECT_EQ(valid.error().text(), each.fault);
  }
  // The same view passes on linux and fails on beos, so the answer depends on the platform name
  // passed in and not on the one the test runs on.
  auto in_row = *build_view("v", window(list(item(checkbox())).rows(InputSlot{0}, "id", {})),
                            {{"rows", json::Array()}});
  EXPECT_TRUE(validate_native_kinds(in_row.nodes, "linux"));
  EXPECT_EQ(validate_native_kinds(in_row.nodes, "beos").error().text(),
            "native UI control `checkbox` is not available on beos yet");
  // Asking for an unregistered kind directly returns null instead of a view.
  EXPECT_EQ(ravu_ui_create_native_view("map", 1, "main", "4", nullptr), nullptr);
}

}  // namespace
}  // namespace ravu::ui::testing
