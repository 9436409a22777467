/*
 * Checks that renaming a view carries the new name to the places that refer to it: routes, rule
 * conditions and actions, landings and the preference lists. The fixture adds a routable view to
 * the active workflow; the test points a route, a rule, a user's move and two lists at it, renames
 * it once and reads everything back.
 */
#include "server/src/bucket/rule_evaluation.hpp"
#include "server/src/bucket/view_changes.hpp"
#include "server/tests/records/records_fixture.hpp"

namespace zarno::server {
namespace {

using bucket::RuleAction;
using testing::mail;

class ViewRename : public testing::RecordsTest {
 protected:
  void SetUp() override {
    workflow_ = must(bucket_.active_workflow());
    workflow_.views.push_back({.name = "news", .label = "News", .icon = "paper", .routable = true});
    // The extended workflow has to be stored before a sender is routed to the new view. The member
    // copy stays as the base for the renamed one.
    must(bucket_.set_workflow_document("focused", json::write(workflow_)));
    store(mail("m1", "a@x", "t1", 1));
    store(mail("m2", "b@x", "t2", 2));
  }
  model::Workflow workflow_;
};

TEST_F(ViewRename, RenamingAViewCarriesRoutesLandingsRulesAndPreferenceLists) {
  ASSERT_EQ(must(bucket_.route_sender("a@x", "news", true)), RouteOutcome::routed);
  auto rule = must(bucket_.create_rule("News", "from:b@x OR view:news",
                                       {{RuleAction::PutInView{"news"}}}, true));
  // m2 matches by sender, m1 only through view:news, thanks to the route set above; without that
  // route the count would be 1.
  ASSERT_EQ(must(bucket::apply_rule(bucket_, rule.id, true)), 2u);
  must(bucket_.move_thread_to_view("t2", "news"));
  must(bucket_.set_settings(
      must(json::parse(R"({"notify_views":["news","inbox"],"badge_views":["news"],"x":1})"))));

  // The news view was appended in SetUp, so it is the last one. The new document and the pair of
  // old and new names must agree.
  auto renamed = workflow_;
  renamed.views.back().name = "updates";
  must(bucket_.rename_views(renamed, std::vector<bucket::ViewRename>{{"news", "updates"}}));

  EXPECT_EQ(must(bucket_.sender_route("a@x")), "updates");
  auto rules = must(bucket_.rules());
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].q, "from:b@x OR view:updates");
  EXPECT_EQ(rules[0].actions, (std::vector<RuleAction>{{RuleAction::PutInView{"updates"}}}));
  // The rule's landings keep their source, and the user's landing on m2 keeps its user: prefix;
  // just the view's name changes.
  EXPECT_EQ(rows("SELECT message_id || ' ' || tag || ' ' || source FROM tags "
                 "WHERE tag GLOB 'landing:*' ORDER BY message_id, tag"),
            (std::vector<std::string>{"m1 landing:updates rule:" + rule.id,
                                      "m2 landing:updates rule:" + rule.id,
                                      "m2 landing:user:updates user"}));
  EXPECT_EQ(json::write(must(bucket_.settings()).prefs),
            R"({"notify_views":["updates","inbox"],"badge_views":["updates"],"x":1})");
  // The rule selects the same mail under the view's new name.
  EXPECT_EQ(must(bucket::apply_rule(bucket_, rule.id, false)), 2u);
}

}  // namespace
}  // namespace zarno::server
