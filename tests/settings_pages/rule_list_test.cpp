#include "src/settings_view/rule_list.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarno::settings_view {
namespace {

text::Rule rule(std::string id, bool enabled = true) {
  return {.id = std::move(id), .position = 9, .name = "r", .q = "from:a", .enabled = enabled};
}

std::vector<std::string> ids(const std::vector<text::Rule>& rules) {
  std::vector<std::string> out;
  for (const auto& r : rules) out.push_back(r.id);
  return out;
}

TEST(RuleList, StaleListsKeepThisWindowsAdditionsDeletionsAndSwitches) {
  SettingsState state;
  state.pending_added = {rule("new")};
  state.deleted_rules = {"gone", "forgotten"};
  state.pending_enabled = {{"a", false}, {"b", true}, {"missing", true}};

  adopt_rules(state, {rule("a"), rule("gone"), rule("b")});
  EXPECT_EQ(ids(state.rules), (std::vector<std::string>{"a", "b", "new"}));
  EXPECT_EQ(state.rules[0].position, 0);
  EXPECT_EQ(state.rules[1].position, 1);
  // The list still shows "a" on: the window's switch wins and is kept; "b" agrees already.
  EXPECT_FALSE(state.rules[0].enabled);
  EXPECT_EQ(state.pending_enabled, (std::map<std::string, bool>{{"a", false}}));
  EXPECT_EQ(state.deleted_rules, (std::set<std::string>{"gone"}));

  // Once the service's list agrees, nothing needs remembering.
  adopt_rules(state, {rule("a", false), rule("new")});
  EXPECT_EQ(ids(state.rules), (std::vector<std::string>{"a", "new"}));
  EXPECT_TRUE(state.pending_added.empty());
  EXPECT_TRUE(state.pending_enabled.empty());
  EXPECT_TRUE(state.deleted_rules.empty());
}

// Moves the service confirmed: "a" to the end, "d" to the top. A copy that has not caught up
// still lists them where they were, and the window keeps them where the service put them.
TEST(RuleList, StaleListsKeepTheRulesThisWindowMovedInTheirPlaces) {
  SettingsState state;
  state.pending_places = {{"a", 2}, {"d", 0}, {"missing", 1}};

  adopt_rules(state, {rule("a"), rule("b"), rule("c"), rule("d")});
  EXPECT_EQ(ids(state.rules), (std::vector<std::string>{"d", "b", "a", "c"}));
  EXPECT_EQ(state.rules[2].position, 2);
  EXPECT_EQ(state.pending_places, (std::map<std::string, std::size_t>{{"a", 2}, {"d", 0}}));

  // A list that shows "d" in its place frees it; "a" is still shown where it was.
  adopt_rules(state, {rule("d"), rule("a"), rule("b"), rule("c")});
  EXPECT_EQ(ids(state.rules), (std::vector<std::string>{"d", "b", "a", "c"}));
  EXPECT_EQ(state.pending_places, (std::map<std::string, std::size_t>{{"a", 2}}));

  // A place past the end of a shorter list is its end.
  adopt_rules(state, {rule("a"), rule("d")});
  EXPECT_EQ(ids(state.rules), (std::vector<std::string>{"d", "a"}));
  adopt_rules(state, {rule("d"), rule("b"), rule("a")});
  EXPECT_TRUE(state.pending_places.empty());
}

}  // namespace
}  // namespace zarno::settings_view
