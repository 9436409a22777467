/*
 * Checks the two steps that a list's rows go through. First canonical_rows and canonical_input
 * drop rows without a usable or unique key, in nested lists as well; then wire_row turns one row
 * into what the host is sent. That holds the fields the list names and the members worked out for
 * nodes of the row template.
 */
#include "ravu/core/ui/rows.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "ravu/core/ui/builder.hpp"

namespace ravu::ui {
namespace {

using namespace nodes;
using testing::json_of;
namespace json = platform::json;

class Rows : public ::testing::Test {
 protected:
  platform::LogCapture log_;
};

TEST_F(Rows, CanonicalRowsKeepTheFirstRowOfEachStringKey) {
  auto rows = canonical_rows(
      "threads", json_of(R"([{"id":"a"},{"id":"a","x":1},{"id":2},"text",{"id":"b"}])"), "id", {});
  EXPECT_EQ(json::write(rows), R"([{"id":"a"},{"id":"b"}])");
  // The second a is the one duplicate. The two rows without a string key are the one whose id is a
  // number and the one that is not an object.
  EXPECT_EQ(log_.count("duplicate native list row key; keeping first row"), 1);
  EXPECT_EQ(log_.count("native list row has no string key"), 2);
}

TEST_F(Rows, AValueThatIsNotAnArrayBecomesNoRows) {
  // An object is not taken for a list of one row, and null is logged just like any other value
  // that is no array.
  for (auto text : {R"({"id":"a"})", "null"}) {
    EXPECT_TRUE(canonical_rows("threads", json_of(text), "id", {}).empty()) << text;
  }
  EXPECT_EQ(log_.count("native list input is not an array"), 2);
}

TEST_F(Rows, NestedListsAndEveryBindingAreMadeCanonical) {
  auto nested = std::make_shared<ListBinding>(ListBinding{"k", {}, 0});
  // Two lists show the same input under different keys, and a row must satisfy both: b has an id
  // but no name, so it is dropped for both lists. Nested tags are treated alike, and a null in
  // their place becomes an empty array.
  InputDescriptor input{"people", nullptr, {{"id", {{"tags", nested}}, 1}, {"name", {}, 2}}};
  auto value =
      canonical_input(input, json_of(R"([{"id":"a","name":"A","tags":[{"k":"x"},{"k":"x","n":2}]},
                         {"id":"b"},{"id":"c","name":"C","tags":null}])"));
  EXPECT_EQ(json::write(value), R"([{"id":"a","name":"A","tags":[{"k":"x"}]},)"
                                R"({"id":"c","name":"C","tags":[]}])");
}

TEST_F(Rows, WireRowsSendNamedFieldsThenDerivedMembers) {
  // node 1 list, 2 item, 3 menu with row entries, 4 web with a row document.
  auto view = *build_view(
      "v",
      window(list(item(menu().prop("items", property::RowEntries{"options", "group", std::nullopt,
                                                                 "id", "title"}),
                       web().prop("document", property::HtmlDocument{property::Field{"body"},
                                                                     property::Field{"remote"}})))
                 .rows(InputSlot{0}, "key", {"label", "edge"})),
      {{"rows", json::Array()}});
  // The window is node 0, so the list is node 1, and its row template hangs from there.
  const auto& binding = view.inputs[0].lists[0];
  const auto& templates = view.nodes[1].templates;

  auto wire =
      wire_row(binding, templates, json_of(R"({"key":"k","label":"L","extra":1,"body":"<p>hi</p>",
                                   "remote":"true"})"));
  // The four members are label, edge, 3:items and 4:document. Neither the key nor "extra" is sent,
  // and body and remote go only into the document. A derived member is named by its node id and
  // property.
  EXPECT_EQ(wire.size(), 4u);
  EXPECT_EQ(json::write(wire.at("label")), R"("L")");
  // A named field that the row lacks is sent as null and not left out.
  EXPECT_TRUE(wire.at("edge").is_null());
  EXPECT_EQ(json::write(wire.at("3:items")), "[]");
  auto document = std::string(wire.at("4:document").as_string());
  // Here remote is the string "true", which does not count: only data: images are allowed. The
  // boolean true further down adds http: and https:.
  EXPECT_TRUE(document.contains("img-src data:; style-src")) << document;
  EXPECT_TRUE(document.contains("<body><p>hi</p></body>"));

  wire = wire_row(binding, templates,
                  json_of(R"({"key":"k","options":[{"id":"o","title":"One"},{"id":"p"}],
                              "remote":true})"));
  // Each entry is rebuilt from the members named in the property; those it lacks, such as the
  // title of p, become null.
  EXPECT_EQ(json::write(wire.at("3:items")),
            R"([{"key":"o","label":"One","group":null},{"key":"p","label":null,"group":null}])");
  EXPECT_TRUE(std::string(wire.at("4:document").as_string())
                  .contains("img-src data: http: https:; style-src"));
}

TEST_F(Rows, AWireRowFindsEachFieldWhereverTheRowHoldsIt) {
  auto view = *build_view("v", window(list(item()).rows(InputSlot{0}, "key", {"a", "b", "c"})),
                          {{"rows", json::Array()}});
  const auto& binding = view.inputs[0].lists[0];
  const auto& templates = view.nodes[1].templates;
  // The fields in order, reversed, with other members in between, and with two swapped. All must
  // give the order of the binding, a, b, c.
  const char* rows[] = {
      R"({"a":1,"b":2,"c":3})",
      R"({"c":3,"b":2,"a":1})",
      R"({"key":"k","a":1,"x":0,"b":2,"c":3})",
      R"({"b":2,"a":1,"c":3})",
  };
  for (const auto* row : rows) {
    EXPECT_EQ(json::write(wire_row(binding, templates, json_of(row))), R"({"a":1,"b":2,"c":3})")
        << row;
  }
  EXPECT_EQ(json::write(wire_row(binding, templates, json_of(R"({"a":1,"c":3})"))),
            R"({"a":1,"b":null,"c":3})");
}

TEST_F(Rows, NestedRowsCarryTheirKeyAndTheirOwnWireRow) {
  auto view =
      *build_view("v",
                  window(list(item(repeat(badge(field("name"))).rows(field("tags"), "k", {"name"})))
                             .rows(InputSlot{0}, "id", {"tags"})),
                  {{"rows", json::Array()}});
  // A nested row is sent with its key beside it, as the host gets no insert operation for it.
  // wire_row drops nothing: the tag without a key stays, with a null key.
  auto wire = wire_row(view.inputs[0].lists[0], view.nodes[1].templates,
                       json_of(R"({"id":"a","tags":[{"k":"x","name":"X"},{"name":"none"}]})"));
  EXPECT_EQ(json::write(wire),
            R"({"tags":[{"key":"x","row":{"name":"X"}},{"key":null,"row":{"name":"none"}}]})");
}

}  // namespace
}  // namespace ravu::ui
