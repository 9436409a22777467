/*
 * Checks the helpers that validate labels, look up views and spaces, and find the workflow in
 * force, by calling them without a router. The tests share one sample workflow, the built-in one
 * with a second space, which is built anew for each test. Most work on that value in memory; the
 * last one stores it in a real bucket and reads it back.
 */
#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/api/locked_edit.hpp"
#include "server/src/api/workflow_endpoint.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::api {
namespace {

// The built-in workflow with an added space "work" of the views "desk" (its inbox) and "later_on".
model::Workflow with_work_space() {
  auto workflow = must(model::workflow_template("focused"));
  // The new views are copies of the first built-in one, so they differ from it just in name and
  // label.
  auto view = workflow.views.front();
  view.name = "desk";
  view.label = "Desk";
  workflow.views.push_back(view);
  view.name = "later_on";
  // Deliberately the label of a view in the main space, to show that two spaces may use the same
  // one.
  view.label = "Reading";
  workflow.views.push_back(view);
  workflow.added_spaces.push_back({"work", "Work", {"desk", "later_on"}});
  return workflow;
}

ApiError status(std::uint16_t code, std::string message,
                std::optional<std::string_view> error_code = {}) {
  return ApiError{code, std::move(message), error_code, {}};
}

TEST(WorkflowHelpers, ViewLabelsAreTrimmedAndUniqueWithinASpaceWhateverTheirCase) {
  const auto workflow = with_work_space();
  const auto exists = status(409, "There is already a view with this name.", "view_exists");
  // `renamed` names the view being relabelled, whose own label is then no clash: "READING" passes
  // for "reading". "Desk" is free in main because its holder is in "work". "requests" is refused
  // in "work" although that view is not there, and "all files", "TRASH" and "Later" are refused
  // without being views of this workflow.
  const struct {
    std::string_view label;
    std::string_view space;
    std::optional<std::string_view> renamed;
    ApiResult<std::string> expected;
  } cases[] = {
      {"  Projects \t", "main", {}, "Projects"},
      {"   ", "main", {}, std::unexpected(status(400, "label must not be empty"))},
      {"reading", "main", {}, std::unexpected(exists)},
      {"Reading", "work", "later_on", "Reading"},
      {"READING", "main", "reading", "READING"},
      {"Desk", "main", {}, "Desk"},
      {"requests", "work", {}, std::unexpected(exists)},
      {"all files", "work", {}, std::unexpected(exists)},
      {"TRASH", "main", {}, std::unexpected(exists)},
      {"Later", "main", {}, std::unexpected(exists)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(view_label(workflow, c.label, c.space, c.renamed), c.expected) << c.label;
  }
}

TEST(WorkflowHelpers, SpaceLabelsRefuseMainAndTheLabelOfAnotherSpace) {
  const auto workflow = with_work_space();
  const auto exists = status(409, "There is already a space with this name.", "space_exists");
  // Main is refused although it is not among the added spaces, and case and outer blanks make no
  // difference. With the space's own name as third argument, its label may change in case.
  EXPECT_EQ(space_label(workflow, "mAiN"), std::unexpected(exists));
  EXPECT_EQ(space_label(workflow, " work "), std::unexpected(exists));
  EXPECT_EQ(space_label(workflow, "WORK", "work"), "WORK");
  EXPECT_EQ(space_label(workflow, ""), std::unexpected(status(400, "label must not be empty")));
}

TEST(WorkflowHelpers, FindAndCheckViewsAndSpacesByExactName) {
  const auto workflow = with_work_space();
  EXPECT_EQ(find_view(workflow, "desk")->label, "Desk");
  // Names are matched with their case, unlike labels. The message lists the views in stored order,
  // built-in ones first.
  EXPECT_EQ(find_view(workflow, "Inbox").error(),
            status(400,
                   "unknown view \"Inbox\"; valid views: inbox, reading, records, requests, "
                   "desk, later_on"));
  // "everything" is not one of the workflow's own views, so `find_view` refuses it while
  // `require_view` accepts it.
  EXPECT_EQ(find_view(workflow, "everything").error().status, 400);
  EXPECT_TRUE(api::require_view(workflow, "everything"));
  EXPECT_TRUE(api::require_view(workflow, "screened_out"));
  EXPECT_EQ(api::require_view(workflow, "files").error().status, 404);
  // Counts from zero over the views of every space, so "desk" comes after the four built-in ones.
  // Space positions count just the added spaces, which is why "work" is 0 and "main" is unknown.
  EXPECT_EQ(view_position(workflow, "desk"), 4);
  EXPECT_EQ(view_position(workflow, "nope").error(), status(404, "unknown view \"nope\""));
  EXPECT_EQ(space_position(workflow, "work"), 0);
  EXPECT_EQ(space_position(workflow, "main").error(), status(404, "unknown space \"main\""));
}

TEST(WorkflowHelpers, ProtectsTheInboxesAndRequests) {
  const auto workflow = with_work_space();
  // "desk" is protected as the inbox of its space, not by its name; the other view of that space
  // can be edited.
  for (std::string_view name : {"inbox", "requests", "desk"}) {
    EXPECT_EQ(editable_view(workflow, name).error(),
              status(400, "Inbox and Requests cannot be renamed or removed"))
        << name;
  }
  EXPECT_TRUE(editable_view(workflow, "later_on"));
  EXPECT_TRUE(editable_view(workflow, "reading"));
}

TEST(WorkflowHelpers, AStoredWorkflowIsTheActiveOne) {
  TempDir dir;
  auto bucket = must(Bucket::open((dir / "zarno.db").string(), "key"));
  // With nothing stored yet, the built-in template is in force.
  EXPECT_EQ(active_workflow(bucket), must(model::workflow_template("focused")));
  const auto workflow = with_work_space();
  ASSERT_TRUE(locked_edit(bucket, [&] { return store_views(bucket, workflow); }));
  EXPECT_EQ(active_workflow(bucket), workflow);
}

}  // namespace
}  // namespace zarno::server::api
