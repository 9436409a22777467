/*
 * Checks how a sender's address becomes the seed of a rule form and when the settings window is
 * asked for it. The table test covers the seeding by itself; the window tests read the outcome
 * from the app's `settings_seed`, where `Plain` means no rule was asked for, and from the notice
 * text.
 */
#include <gtest/gtest.h>

#include "src/main_view/opening/rule_seed.hpp"
#include "src/main_view/shell/notice.hpp"
#include "tests/main_view/window.hpp"

namespace zarno::main_view {
namespace {

using testing::WindowTest;
using text::ConditionKind;

// A quoted local part may hold an at sign, so "a@b"@example.com must give example.com. Without an
// at sign the whole text is kept, and "ana@" gives an empty domain. The kind is matched by case:
// "Domain" falls back to the whole address.
TEST(RuleSeed, TheDomainChoiceTakesWhatFollowsTheLastAtSign) {
  struct Case {
    std::string address;
    std::string_view kind;
    ConditionKind want_kind;
    std::string want_value;
  };
  const std::vector<Case> cases{
      {"ana@mail.example.com", "domain", ConditionKind::domain, "mail.example.com"},
      {"\"a@b\"@example.com", "domain", ConditionKind::domain, "example.com"},
      {"no-address", "domain", ConditionKind::domain, "no-address"},
      {"ana@", "domain", ConditionKind::domain, ""},
      {"ana@example.com", "from", ConditionKind::from, "ana@example.com"},
      {"ana@example.com", "Domain", ConditionKind::from, "ana@example.com"},
  };
  for (const auto& c : cases) {
    const auto seed = rule_seed(c.address, c.kind);
    EXPECT_EQ(seed.kind, c.want_kind) << c.address << " " << c.kind;
    EXPECT_EQ(seed.value, c.want_value) << c.address << " " << c.kind;
  }
}

class RuleOpeningTest : public WindowTest {};

TEST_F(RuleOpeningTest, AnAdministratorsSenderSeedsTheRuleFormAndNoSenderIsFlashed) {
  using server::api::MemberOf;
  using server::api::Role;
  auto& view = open(local_parts());
  app_->selected.set(MemberOf{.id = "w1", .name = "Work", .role = Role::user});
  view.open_rule("ana@example.com", "domain");
  // No thread is open, yet the missing sender is not reported: the role is what decides first.
  view.thread_rule("from");
  EXPECT_TRUE(std::holds_alternative<settings_view::seed::Plain>(app_->settings_seed.get()));
  EXPECT_NE(notices().get().text, "That message has no sender to make a rule from.")
      << "a member who may not administer the workspace is shown nothing";

  // Only the role changes, so the rule seed that follows is due to it.
  app_->selected.set(MemberOf{.id = "w1", .name = "Work", .role = Role::admin});
  view.open_rule("ana@example.com", "domain");
  const auto seed = app_->settings_seed.get();
  const auto* rule = std::get_if<settings_view::seed::Rule>(&seed);
  ASSERT_NE(rule, nullptr) << "the settings window is asked for the rule form";
  EXPECT_EQ(rule->condition, (text::RuleCondition{ConditionKind::domain, "example.com"}));

  // Clears the rule seed left from above, which would otherwise make the last check fail.
  app_->settings_seed.set(settings_view::seed::Plain{});
  // The id matches no loaded message, so there is no address to take.
  view.mail_rule("not-shown", "from");
  EXPECT_EQ(notices().get().text, "That sender has no address for a rule.");
  view.thread_rule("from");
  EXPECT_EQ(notices().get().text, "That message has no sender to make a rule from.");
  EXPECT_TRUE(std::holds_alternative<settings_view::seed::Plain>(app_->settings_seed.get()))
      << "without a sender the settings window is not asked";
}

TEST_F(RuleOpeningTest, TheAccountMenusSettingsEntryOpensTheSettingsWindow) {
  auto& view = open(local_parts());
  // Starts from a rule seed, so that `Plain` can only come from the menu entry.
  app_->settings_seed.set(settings_view::seed::Rule{});
  view.me_desk_pick("settings");
  EXPECT_TRUE(std::holds_alternative<settings_view::seed::Plain>(app_->settings_seed.get()));
}

}  // namespace
}  // namespace zarno::main_view
