/*
 * Covers the workflow from its JSON document to what clients receive. The tests check the built-in
 * template, reading and writing of documents, the list of materialised views, the lookup of views
 * and spaces, and the response that spells spaces out. Most start from the focused() fixture,
 * change a copy and compare whole values or exact text.
 */
#include "model/src/workflow.hpp"

#include <gtest/gtest.h>

#include "model/src/workflow_response.hpp"
#include "model/tests/support/workflows.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::model {
namespace {

// Reduces the views to their names, in order, so that a test can compare the order without
// repeating each query and flag.
std::vector<std::string> names(const std::vector<MaterialisedView>& views) {
  std::vector<std::string> out;
  out.reserve(views.size());
  for (const MaterialisedView& view : views) out.push_back(view.name);
  return out;
}

TEST(WorkflowTemplate, FocusedIsTheBuiltInWorkflow) {
  EXPECT_EQ(must(workflow_template("focused")), testing::focused());
  // The lookup is case-sensitive, and the refusal lists the names that would have worked.
  EXPECT_EQ(must_fail(workflow_template("Focused")).text(),
            "unknown workflow \"Focused\"; valid workflows: focused");
}

TEST(WorkflowDocument, WritesEveryMemberInOrderAndLeavesOutNoSpaces) {
  Workflow workflow = must(workflow_template("focused"));
  const std::string text = json::write(workflow);
  EXPECT_TRUE(text.starts_with(
      R"({"name":"focused","label":"Focused","views":[{"name":"inbox","label":"Inbox",)"
      R"("icon":"inbox","routable":true,"backing":"layer","q":"","sort":"newest",)"
      R"("palette":"tile"},)"))
      << text;
  // The document ends right after operations: an empty added_spaces is left out rather than
  // written as an empty array.
  EXPECT_TRUE(text.ends_with(R"(],"operations":["screen","route","delete"]})")) << text;
  EXPECT_EQ(must(json::read<Workflow>(text)), workflow);

  workflow.added_spaces.push_back({"work", "Work", {"inbox"}});
  EXPECT_TRUE(json::write(workflow).ends_with(
      R"("operations":["screen","route","delete"],)"
      R"("added_spaces":[{"name":"work","label":"Work","views":["inbox"]}]})"));
  EXPECT_EQ(must(json::read<Workflow>(json::write(workflow))), workflow);
}

TEST(WorkflowDocument, ViewsDefaultTheirOptionalMembers) {
  // The unknown key "colour" is skipped, and q, sort and palette fall back to their defaults,
  // which are then written out in full.
  const View view = must(json::read<View>(
      R"({"name":"a","label":"A","icon":"i","routable":false,"backing":"layer","colour":"red"})"));
  EXPECT_EQ(view, (View{.name = "a", .label = "A", .icon = "i"}));
  EXPECT_EQ(json::write(view),
            R"({"name":"a","label":"A","icon":"i","routable":false,"backing":"layer",)"
            R"("q":"","sort":"newest","palette":"tile"})");
  // In the array form the optional members come last, so five elements are enough and the other
  // three take their defaults.
  EXPECT_EQ(must(json::read<View>(R"(["a","A","i",false,"layer"])")), view);
}

TEST(WorkflowDocument, ReadingFailuresNameTheMember) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  // The columns show when each error is found. A missing key is reported at the closing brace, 58
  // in the first case, but a duplicate at the end of the repeated key, 31 in the second, before
  // its value is read.
  for (const Case& c : std::initializer_list<Case>{
           {R"({"name":"a","label":"A","routable":true,"backing":"layer"})",
            "missing field `icon` at line 1 column 58"},
           {R"({"name":"a","label":"A","label":"B","icon":"i","routable":true,"backing":"layer"})",
            "duplicate field `label` at line 1 column 31"},
           {R"("inbox")",
            "invalid type: string \"inbox\", expected struct View at line 1 column 7"},
           {R"(["a","A","i"])",
            "invalid length 3, expected struct View with 8 elements at line 1 column 13"},
       }) {
    EXPECT_EQ(must_fail(json::read<View>(c.text)).text(), c.error) << c.text;
  }
  EXPECT_EQ(must_fail(json::read<Workflow>(R"({"name":"f","label":"F","views":[]})")).text(),
            "missing field `operations` at line 1 column 35");
}

TEST(MaterialisedViews, WorkflowViewsThenBuiltInsUnlessTaken) {
  const std::vector<MaterialisedView> views = materialised_views(testing::focused());
  EXPECT_EQ(names(views),
            (std::vector<std::string>{"inbox", "reading", "records", "requests", "everything",
                                      "sent", "files", "screened_out"}));
  // The two flags are threads and routable. Requests lists conversations but is not routable.
  EXPECT_EQ(views[3],
            (MaterialisedView{"requests", "dir:received verdict:pending -role:trash -role:junk",
                              true, false}));
  EXPECT_EQ(views[6], (MaterialisedView{"files", "has:attachment", false, false}));

  Workflow own = testing::focused();
  // A workflow view named like a built-in one replaces it: "sent" keeps its place among the
  // workflow's views, at index 4, and the built-in "sent" is not added after them.
  own.views.push_back({.name = "sent", .routable = true, .q = "from:me"});
  const std::vector<MaterialisedView> replaced = materialised_views(own);
  EXPECT_EQ(names(replaced),
            (std::vector<std::string>{"inbox", "reading", "records", "requests", "sent",
                                      "everything", "files", "screened_out"}));
  EXPECT_EQ(replaced[4], (MaterialisedView{"sent", "from:me", true, true}));

  const std::string list = json::write(replaced);
  EXPECT_TRUE(list.starts_with(R"([{"name":"inbox","query":"","threads":true,"routable":true},)"));
  EXPECT_EQ(must(json::read<std::vector<MaterialisedView>>(list)), replaced);
}

TEST(CheckView, AcceptsOnlyViewsOfConversations) {
  const Workflow workflow = testing::focused();
  EXPECT_TRUE(check_view(workflow, "everything"));
  EXPECT_TRUE(check_view(workflow, "screened_out"));
  EXPECT_FALSE(check_view(workflow, "Everything"));
  // The built-in "files" has threads false, so it is refused and missing from the valid names,
  // although materialised_views lists it.
  EXPECT_EQ(must_fail(check_view(workflow, "files")).text(),
            "unknown view \"files\"; valid views: inbox, reading, records, requests, everything, "
            "sent, screened_out");
  Workflow own = workflow;
  // The workflow's own "files" takes the place of the built-in one and lists conversations, so the
  // same name is now accepted.
  own.views.push_back({.name = "files"});
  EXPECT_TRUE(check_view(own, "files"));
}

TEST(WorkflowNames, ValidNamesLabelsAndSpaces) {
  for (std::string_view good : {"a", "-", "_", "work-2_x"}) EXPECT_TRUE(valid_name(good)) << good;
  // These cover the empty name, an upper-case letter, a space, a dot and a letter outside ASCII.
  for (std::string_view bad : {"", "A", "a b", "a.b", "caf\xc3\xa9"}) {
    EXPECT_FALSE(valid_name(bad)) << bad;
  }
  EXPECT_EQ(view_label("Work", "Inbox"), "Work \u2013 Inbox");
  // Without a space the label stands alone, with no dash, even when it is empty.
  EXPECT_EQ(view_label(std::nullopt, ""), "");

  Workflow workflow = testing::focused();
  // "reading" is in both spaces and the first one listed wins, so its space is "home". "requests"
  // is listed too but has no space, and a name found in no space falls back to "main".
  workflow.added_spaces = {{"home", "Home", {"reading", "requests"}},
                           {"work", "Work", {"reading"}}};
  EXPECT_EQ(view_space(workflow, "reading"), "home");
  EXPECT_EQ(view_space(workflow, "requests"), std::nullopt);
  EXPECT_EQ(view_space(workflow, "nowhere"), "main");
  EXPECT_EQ(workflow.routable_views(), (std::vector<std::string>{"inbox", "reading", "records"}));
}

TEST(WorkflowResponse, MakesSpacesExplicit) {
  Workflow workflow = testing::focused();
  const WorkflowResponse plain = workflow_response(workflow);
  // The "main" space is in the response even though the workflow adds none.
  EXPECT_EQ(plain.spaces, (std::vector<WorkflowSpaceResponse>{{"main", "Main"}}));
  EXPECT_EQ(plain.operations, workflow.operations);
  ASSERT_EQ(plain.views.size(), 4u);
  EXPECT_EQ(plain.views[0], (WorkflowViewResponse{"inbox", "Inbox", "inbox", true, Backing::layer,
                                                  Sort::newest, ViewPalette::tile, "main"}));
  // Index 3 is requests, which belongs to no space.
  EXPECT_EQ(plain.views[3].space, std::nullopt);

  workflow.views[1].palette = ViewPalette::more;
  // An added space may also be called "main", and both entries are then kept. "ghost" matches no
  // view of the workflow, and the response is built all the same.
  workflow.added_spaces = {{"main", "Mine", {"reading"}}, {"work", "Work", {"reading", "ghost"}}};
  const WorkflowResponse spaced = workflow_response(workflow);
  EXPECT_EQ(spaced.spaces, (std::vector<WorkflowSpaceResponse>{
                               {"main", "Main"}, {"main", "Mine"}, {"work", "Work"}}));
  // Both added spaces list "reading"; the first gives "main", not "work".
  EXPECT_EQ(spaced.views[1].space, "main");
  EXPECT_EQ(spaced.views[1].palette, ViewPalette::more);
  EXPECT_TRUE(workflow_response(Workflow{}).views.empty());

  const std::string text = json::write(spaced);
  EXPECT_TRUE(text.contains(R"("palette":"more","space":"main"})"));
  // A view without a space says so with an explicit null, and its query is not part of the
  // response.
  EXPECT_TRUE(text.contains(R"("name":"requests","label":"Requests","icon":"shield",)"
                            R"("routable":false,"backing":"layer","sort":"newest",)"
                            R"("palette":"tile","space":null})"));
  EXPECT_EQ(must(json::read<WorkflowResponse>(text)), spaced);
}

TEST(WorkflowResponse, ReadsViewsWithoutSpaceAndRefusesRepeatedKeys) {
  // "space_id" is an unknown key and is skipped; it does not fill space, which stays empty when
  // its own key is absent.
  const auto view = must(json::read<WorkflowViewResponse>(
      R"({"space_id":1,"name":"a","label":"A","icon":"i","routable":true,"backing":"layer",)"
      R"("sort":"newest","palette":"hidden"})"));
  EXPECT_EQ(view.space, std::nullopt);
  // A repeated key is an error, not a case of the last value winning.
  EXPECT_FALSE(json::read<WorkflowViewResponse>(
      R"({"name":"a","label":"A","label":"B","icon":"i","routable":true,"backing":"layer",)"
      R"("sort":"newest","palette":"hidden"})"));
  EXPECT_EQ(must(json::read<WorkflowSpaceResponse>(R"(["main","Main"])")),
            (WorkflowSpaceResponse{"main", "Main"}));

  json::Schemas schemas;
  // Registering the response also registers the types nested in it, so the view's schema can be
  // looked up by name.
  schemas.use<WorkflowResponse>();
  const json::Value& view_schema = schemas.named().at("WorkflowViewResponse");
  EXPECT_EQ(json::write(view_schema.at("required")),
            R"(["name","label","icon","routable","backing","sort","palette"])");
  // space may be null or absent: it accepts null here and is not in the required list above.
  EXPECT_EQ(json::write(view_schema.at("properties").at("space")), R"({"type":["string","null"]})");
}

}  // namespace
}  // namespace zarno::model
