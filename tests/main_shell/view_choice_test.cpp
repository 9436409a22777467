/*
 * Checks how a window's chosen view and space are brought in line with a workflow. settle_view
 * changes the choice in place and is called again for each workflow that arrives. It picks the
 * start space once, follows a pending rename when the new name appears, and otherwise replaces
 * names the workflow no longer lists.
 */
#include "src/main_view/shell/view_choice.hpp"

#include <gtest/gtest.h>

namespace zarno::main_view {
namespace {

using model::WorkflowResponse;
using model::WorkflowSpaceResponse;
using model::WorkflowViewResponse;

WorkflowViewResponse view(std::string name, std::optional<std::string> space) {
  WorkflowViewResponse made;
  made.name = std::move(name);
  made.space = std::move(space);
  return made;
}

// Two spaces: "main" with the Inbox and Later views, "work" with its own Inbox.
WorkflowResponse workflow() {
  WorkflowResponse made;
  // The order matters: "requests" comes first and belongs to no space, and later tests change
  // views[2] and spaces[1] by position.
  made.views = {view("requests", std::nullopt), view("inbox", "main"), view("later", "main"),
                view("work-inbox", "work")};
  made.spaces = {WorkflowSpaceResponse{.name = "main"}, WorkflowSpaceResponse{.name = "work"}};
  return made;
}

TEST(ViewChoice, TheWindowStartsOnceOnTheFirstViewOfTheStartSpace) {
  // navigated is left unset, which is what lets the start space "work" override the view given
  // here. Once it is true, the same start space is ignored and the space follows the view, so
  // "later" leads back to "main".
  ViewChoice choice{.view = "inbox", .space = "main"};
  settle_view(choice, workflow(), "work");
  EXPECT_EQ(choice.view, "work-inbox");
  EXPECT_EQ(choice.space, "work");
  EXPECT_TRUE(choice.navigated);

  choice.view = "later";
  settle_view(choice, workflow(), "work");
  EXPECT_EQ(choice.view, "later");
  EXPECT_EQ(choice.space, "main");
}

TEST(ViewChoice, ARenamedSpaceIsFollowedOnceTheWorkflowListsIt) {
  ViewChoice choice{
      .view = "work-inbox",
      .space = "work",
      .space_rename = std::pair{std::string("work"), std::optional<std::string>("job")},
      .navigated = true};
  auto before = workflow();
  settle_view(choice, before, std::nullopt);
  EXPECT_EQ(choice.space, "work");
  EXPECT_TRUE(choice.space_rename);

  auto after = workflow();
  after.spaces[1].name = "job";
  after.views = {view("inbox", "main"), view("job-inbox", "job")};
  // The view has a new name too, but only the space's rename is pending, so the choice is moved by
  // hand to a view the new workflow lists.
  choice.view = "job-inbox";
  settle_view(choice, after, std::nullopt);
  EXPECT_EQ(choice.space, "job");
  EXPECT_FALSE(choice.space_rename);
}

TEST(ViewChoice, AViewThatIsGoneGivesWayToTheFirstAndAGoneSpaceToMain) {
  // Neither name is listed. The view falls back to the first one, "requests", which has no space
  // to offer, so the space falls back to "main".
  ViewChoice choice{.view = "archive", .space = "old", .navigated = true};
  settle_view(choice, workflow(), std::nullopt);
  EXPECT_EQ(choice.view, "requests");
  EXPECT_EQ(choice.space, "main");
}

TEST(ViewChoice, ARenamedViewIsFollowedOnceTheWorkflowListsItsNewName) {
  ViewChoice choice{
      .view = "later",
      .space = "main",
      .view_rename = std::pair{std::string("later"), std::optional<std::string>("soon")},
      .navigated = true};
  // The old workflow still lists the old name: the window waits on it.
  settle_view(choice, workflow(), std::nullopt);
  EXPECT_EQ(choice.view, "later");
  EXPECT_TRUE(choice.view_rename);

  auto after = workflow();
  // Position 2 is "later". With "soon" listed, the choice takes the new name and the pending
  // rename is cleared.
  after.views[2].name = "soon";
  settle_view(choice, after, std::nullopt);
  EXPECT_EQ(choice.view, "soon");
  EXPECT_EQ(choice.space, "main");
  EXPECT_FALSE(choice.view_rename);
}

TEST(ViewChoice, WhileAViewRenameWaitsTheViewStaysAsItIs) {
  // The rename has no new name yet. "later" is gone from the list below, which would normally send
  // the window to "requests", but the pending rename holds it in place.
  ViewChoice choice{.view = "later",
                    .space = "main",
                    .view_rename = std::pair{std::string("later"), std::optional<std::string>()},
                    .navigated = true};
  auto without_later = workflow();
  std::erase_if(without_later.views, [](const auto& shown) { return shown.name == "later"; });
  settle_view(choice, without_later, std::nullopt);
  EXPECT_EQ(choice.view, "later");
  EXPECT_TRUE(choice.view_rename);
}

}  // namespace
}  // namespace zarno::main_view
