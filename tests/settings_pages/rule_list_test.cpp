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

TEST(RuleList, StaleListsKeepThisWindowsDeletionsAndSwitches) {
  SettingsState state;
  state.deleted_rules = {"gone", "forgotten"};
  state.pending_enabled = {{"a", false}, {"b", true}, {"missing", true}};

  adopt_rules(state, {rule("a"), rule("gone"), rule("b")});
  EXPECT_EQ(ids(state.rules), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(state.rules[0].position, 0);
  EXPECT_EQ(state.rules[1].position, 1);
  // The list still shows "a" on: the window's switch wins and is kept; "b" agrees already.
  EXPECT_FALSE(state.rules[0].enabled);
  EXPECT_EQ(state.pending_enabled, (std::map<std::string, bool>{{"a", false}}));
  EXPECT_EQ(state.deleted_rules, (std::set<std::string>{"gone"}));

  // Once the service's list agrees, nothing needs remembering.
  adopt_rules(state, {rule("a", false)});
  EXPECT_TRUE(state.pending_enabled.empty());
  EXPECT_TRUE(state.deleted_rules.empty());
}

}  // namespace
}  // namespace zarno::settings_view
