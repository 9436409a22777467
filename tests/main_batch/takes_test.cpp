/*
 * Checks which of the rows on screen a verb will take out of the list, given the query or view
 * shown and the workflow. Each case builds a `ListShown` over the same four rows, passes the same
 * two targets to `takes`, and compares the ids that leave as one joined string.
 */
#include "src/main_view/batch/takes.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarno::main_view {
namespace {

// `a1` and `a2` share a sender, so a verb that works on senders takes both while one that works on
// a conversation takes only `a2`. `n1` has no sender at all.
const std::vector<Target> kRows = {
    {.id = "a1", .sender = "ann@x.org"},
    {.id = "b1", .sender = "bob@x.org"},
    {.id = "a2", .sender = "ann@x.org"},
    {.id = "n1"},
};

std::string joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : " ") + id;
  return out;
}

TEST(Takes, FollowsTheListShownAndTheVerb) {
  model::WorkflowResponse flow;
  flow.views = {{.name = "inbox", .label = "Inbox", .routable = true},
                {.name = "feed", .label = "Feed", .routable = false}};
  const std::optional workflow = flow;
  const std::optional<model::WorkflowResponse> none;
  // Targets: the second row and one that is not shown.
  const std::vector<Target> targets = {kRows[2], {.id = "gone", .sender = "zed@x.org"}};
  struct Case {
    std::string query;
    std::string view;
    bool with_workflow;
    Verb verb;
    std::string leaves;
  };
  // An empty query means that the view decides. Trash takes `a2` from `inbox` but nothing from
  // `feed`, while Delete takes it from `feed` too. Without a workflow, or under a query such as
  // `from:ann`, Trash takes nothing, yet a dropped draft goes in either case.
  const Case cases[] = {
      {"anything", "inbox", false, {verbs::DropDraft{}}, "a2"},
      {"tag:role:trash", "inbox", true, {verbs::Trash{}}, ""},
      {"tag:role:trash", "inbox", true, {verbs::Move{"inbox"}}, "a2"},
      {"is:screened-out", "inbox", true, {verbs::Screen{"in"}}, "a1 a2"},
      {"is:screened-out", "inbox", true, {verbs::Screen{"out"}}, ""},
      {"", "requests", true, {verbs::Route{"inbox"}}, "a1 a2"},
      {"", "requests", true, {verbs::Screen{"pending"}}, ""},
      {"", "requests", true, {verbs::Later{}}, "a2"},
      {"state:later -tag:role:trash -tag:role:junk", "inbox", true, {verbs::Unlater{}}, "a2"},
      {"state:later -tag:role:trash -tag:role:junk", "inbox", true, {verbs::Pin{}}, ""},
      {"", "inbox", true, {verbs::Screen{"out"}}, "a1 a2"},
      {"", "inbox", true, {verbs::Move{"feed"}}, "a2"},
      {"", "inbox", true, {verbs::Move{"inbox"}}, ""},
      {"", "inbox", true, {verbs::Trash{}}, "a2"},
      {"", "feed", true, {verbs::Trash{}}, ""},
      {"", "feed", true, {verbs::Delete{}}, "a2"},
      {"", "inbox", true, {verbs::Read{}}, ""},
      {"", "inbox", false, {verbs::Trash{}}, ""},
      {"", "missing", true, {verbs::Trash{}}, ""},
      {"from:ann", "inbox", true, {verbs::Trash{}}, ""},
  };
  for (const auto& c : cases) {
    const ListShown list{.query = c.query,
                         .view = c.view,
                         .workflow = c.with_workflow ? workflow : none,
                         .rows = kRows};
    EXPECT_EQ(joined(takes(list, c.verb, targets)), c.leaves) << c.query << " " << c.view;
  }
}

}  // namespace
}  // namespace zarno::main_view
