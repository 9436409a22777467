/*
 * Pins how labels become names for views and spaces: a label is turned into a slug, then numbered
 * from 2 upwards until it clashes with nothing in the workflow. The cases start from the "focused"
 * template and add just the views or spaces that should clash.
 */
#include "server/src/workflow_naming.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"

namespace zarno::server::workflow {
namespace {

model::Workflow focused() { return must(model::workflow_template("focused")); }

model::Workflow with_views(std::initializer_list<std::string_view> names) {
  auto workflow = focused();
  for (auto name : names) workflow.views.push_back(model::View{.name = std::string(name)});
  return workflow;
}

// A run of other characters counts once: in "Café Noir" the é and the space after it give a single
// hyphen. Runs at either end give none, and a label with nothing to keep becomes "view".
TEST(Slug, KeepsAsciiLettersAndDigitsAndJoinsTheRestWithOneHyphen) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Hello, World!", "hello-world"},
      {"Q3 2024 Reports", "q3-2024-reports"},
      {"a--b__c", "a-b-c"},
      {"Café Noir", "caf-noir"},
      {"_", "view"},
      {"", "view"},
      {" - Abc - ", "abc"},
  };
  for (const auto& [label, name] : cases) EXPECT_EQ(slug(label), name) << label;
}

TEST(UniqueViewName, AvoidsBuiltInAndTakenNames) {
  auto workflow = with_views({"receipts", "work", "work-2"});
  EXPECT_EQ(unique_view_name(workflow, "Sent"), "sent-2");
  EXPECT_EQ(unique_view_name(workflow, "Later"), "later-2");
  EXPECT_EQ(unique_view_name(workflow, "Receipts"), "receipts-2");
  EXPECT_EQ(unique_view_name(with_views({"receipts", "receipts-2"}), "Receipts"), "receipts-3");
  // "work" and "work-2" are both taken, so the count goes on to 3.
  EXPECT_EQ(unique_view_name(workflow, "Work"), "work-3");
  // The last argument is the name the view already has, which does not count as taken; saving a
  // view under an unchanged label keeps its name.
  EXPECT_EQ(unique_view_name(workflow, "Receipts", "receipts"), "receipts");
}

TEST(SpaceViewName, PrefixesViewsOutsideTheMainSpace) {
  auto workflow = with_views({"travel-receipts"});
  EXPECT_EQ(space_view_name(workflow, "main", "Receipts"), "receipts");
  // The space's prefix goes on before the clash is looked for, so the number follows the whole
  // name "travel-receipts".
  EXPECT_EQ(space_view_name(workflow, "travel", "Receipts"), "travel-receipts-2");
  EXPECT_EQ(space_view_name(workflow, "travel", "Receipts", "travel-receipts"), "travel-receipts");
}

TEST(UniqueSpaceName, AvoidsMainAndOtherSpaces) {
  auto workflow = focused();
  workflow.added_spaces.push_back({"travel", "Travel", {}});
  // "main" is refused although no added space bears it.
  EXPECT_EQ(unique_space_name(workflow, "Main"), "main-2");
  EXPECT_EQ(unique_space_name(workflow, "Travel"), "travel-2");
  EXPECT_EQ(unique_space_name(workflow, "Travel", "travel"), "travel");
  // View names play no part for spaces.
  EXPECT_EQ(unique_space_name(with_views({"home"}), "Home"), "home");
}

}  // namespace
}  // namespace zarno::server::workflow
