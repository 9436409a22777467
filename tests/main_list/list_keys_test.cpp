/*
 * Checks the helpers that identify, name and order a mail list, by calling them with literal
 * values, without a window or an engine. Keys and neighbours are compared as plain text, while
 * titles also need the small workflow built here. Sorting takes two steps: the list's view and
 * query decide which modes are offered, then the stored choice is resolved against that offer.
 */
#include "src/main_view/list/list_keys.hpp"

#include <gtest/gtest.h>

#include "src/main_view/list/list_names.hpp"
#include "src/main_view/list/sort_modes.hpp"

namespace zarno::main_view {
namespace {

TEST(ListKeys, AreCompactJsonArraysThatEscapeTheirTexts) {
  EXPECT_EQ(stream::at("inbox", "", ""), R"(["inbox","",""])");
  // An empty query keeps its slot, so filter words stay in third place and cannot be mistaken for
  // a query.
  EXPECT_EQ(stream::at("inbox", "", "bob"), R"(["inbox","","bob"])");
  EXPECT_EQ(stream::to("inbox", R"(from:"a b")"), R"(["inbox","from:\"a b\""])");
}

TEST(Neighbour, PrefersTheNextRemainingRowThenTheOneAbove) {
  const std::vector<std::string> order{"a", "b", "c", "d"};
  // With "c" gone too, the look downward from "b" passes it and lands on "d".
  EXPECT_EQ(stream::neighbour(order, {"a", "d"}, "b"), "d");
  EXPECT_EQ(stream::neighbour({"a", "b", "c"}, {"a"}, "c"), "a");
  EXPECT_EQ(stream::neighbour({"a", "b"}, {}, "a"), std::nullopt);
  // "z" has no place in the order to start from, so the remaining "a" is not offered.
  EXPECT_EQ(stream::neighbour(order, {"a"}, "z"), std::nullopt);
}

TEST(BuiltInLists, AreKnownOnlyByTheirExactQuery) {
  EXPECT_EQ(more_for("tag:role:trash"), "Trash");
  // Letter case and a trailing space both count in the match.
  EXPECT_EQ(more_for("Tag:role:trash"), std::nullopt);
  EXPECT_EQ(more_for("is:file "), std::nullopt);
  EXPECT_FALSE(is_search("is:draft"));
  EXPECT_FALSE(is_search("is:screened-out"));
  EXPECT_TRUE(is_search("tag:is:pinned"));
}

// "lost" points to a space that is not listed and "requests" has none, so both titles fall back to
// the bare label.
model::WorkflowResponse workflow() {
  model::WorkflowResponse flow;
  flow.views = {{.name = "inbox", .label = "Inbox", .space = "main"},
                {.name = "clients", .label = "Clients", .space = "work"},
                {.name = "lost", .label = "Lost", .space = "gone"},
                {.name = "requests", .label = "Requests"}};
  flow.spaces = {{"main", "Main"}, {"work", "Work"}};
  return flow;
}

TEST(ListTitle, NamesBuiltInListsSearchesAndViewsWithTheirSpace) {
  auto flow = workflow();
  EXPECT_EQ(list_title("inbox", "tag:role:trash", &flow), "Trash");
  EXPECT_EQ(list_title("inbox", "from:bob", &flow), "Search");
  EXPECT_EQ(list_title("inbox", "", &flow), "Inbox");
  EXPECT_EQ(list_title("clients", "", &flow), "Work – Clients");
  EXPECT_EQ(list_title("lost", "", &flow), "Lost");
  EXPECT_EQ(list_title("requests", "", &flow), "Requests");
  EXPECT_EQ(list_title("nowhere", "", &flow), "");
  EXPECT_EQ(list_title("inbox", "", nullptr), "");
}

TEST(SortOptions, FollowTheListAndTheStoredChoiceSurvivesAListThatLacksIt) {
  using enum SortMode;
  EXPECT_EQ(sort_options("inbox", "from:bob", false), (std::vector{relevance, newest, oldest}));
  EXPECT_EQ(sort_options("inbox", "is:draft", false), std::vector{newest});
  EXPECT_EQ(sort_options("requests", "", false), std::vector{newest});
  EXPECT_EQ(sort_options("inbox", "is:file", true), std::vector{newest});
  EXPECT_EQ(sort_options("inbox", "", false), (std::vector{unread, newest, oldest}));

  const auto stored = std::to_underlying(oldest);
  EXPECT_EQ(sort_mode(stored, sort_options("inbox", "", false)), oldest);
  // Drafts offer only newest, so the stored oldest gives way here.
  EXPECT_EQ(sort_mode(stored, sort_options("inbox", "is:draft", false)), newest);
  EXPECT_EQ(sort_mode(no_sort, sort_options("inbox", "from:bob", false)), relevance);
}

}  // namespace
}  // namespace zarno::main_view
