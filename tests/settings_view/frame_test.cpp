/*
 * Checks the functions that work out what the settings window shows: its section rows, the profile
 * card, the frame around a page and the notification switches. They take plain values and return
 * rows or a frame, so the tests build their input by hand and need no window or server. The last
 * test passes the preferences written by with_view_chosen back to view_switches, which shows that
 * both read the stored list alike.
 */
#include "src/settings_view/frame.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "src/settings_view/notifications.hpp"

namespace zarno::settings_view {
namespace {

// Reduces the rows to their ids, so one comparison covers which sections appear and in what order.
std::vector<std::string> ids(const std::vector<Section>& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row.id);
  return out;
}

TEST(SettingsSections, FollowTheRoleTheMembershipsAndTheForm) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ids(section_rows({.admin = true, .memberships = 1})),
            (V{"accounts", "views", "rules", "notifications", "workspace", "people", "personal",
               "assistants", "storage", "appearance"}));
  // One membership names no other workspace to switch to on the phone.
  EXPECT_EQ(ids(section_rows({.admin = true, .phone = true, .memberships = 1})),
            (V{"accounts", "views", "rules", "notifications", "people", "personal", "assistants",
               "storage", "appearance"}));
  // Without the admin role and without multi_space, three sections remain.
  EXPECT_EQ(ids(section_rows({.admin = false})), (V{"people", "storage", "appearance"}));
  // multi_space brings back views, personal and assistants, but accounts, rules and notifications
  // stay away without the admin role. With two memberships, workspace is listed on the phone as
  // well.
  EXPECT_EQ(
      ids(section_rows({.admin = false, .multi_space = true, .phone = true, .memberships = 2})),
      (V{"views", "workspace", "people", "personal", "assistants", "storage", "appearance"}));
}

TEST(SettingsSections, CountAccountsAndWaitingApprovals) {
  // The accounts figure goes to the first row and the waiting figure to assistants, which is index
  // 7 in the admin's order checked above.
  auto rows = section_rows({.admin = true, .memberships = 1, .accounts = 2, .waiting = 3});
  EXPECT_EQ(rows.front().count, "2");
  EXPECT_EQ(rows[7].id, "assistants");
  EXPECT_EQ(rows[7].count, "3");
  // With no accounts given, the count is empty text, not "0".
  EXPECT_EQ(section_rows({.admin = true}).front().count, "");
  const auto device = group_rows(rows, "This device");
  ASSERT_EQ(device.size(), 2u);
  // The edge follows the place within the group: its first row has none, the next has "top".
  EXPECT_EQ(device[0].edge, "");
  EXPECT_EQ(device[1].edge, "top");
}

// An absent display name and an empty one are different inputs, and the tests below use both.
server::AccountResponse account(std::string name, std::optional<std::string> display = {}) {
  return {.name = std::move(name),
          .provider = "imap",
          .email = "x@example.com",
          .display_name = std::move(display)};
}

TEST(SettingsProfile, NamesTheFirstAccountAndListsEachNameOnce) {
  // "work" is given twice but listed once, in the place where it first came.
  auto card = profile_card({account("work"), account("home"), account("work")});
  EXPECT_EQ(card.name, "work");
  EXPECT_EQ(card.line, "work, home");
  EXPECT_FALSE(card.empty);
  EXPECT_EQ(profile_card({account("work", "Robin Example"), account("home")}).name,
            "Robin Example");
  // An empty display name counts as none here, so the card falls back to the account's name.
  EXPECT_EQ(profile_card({account("work", "")}).name, "work");
  auto none = profile_card({});
  EXPECT_TRUE(none.empty);
  EXPECT_EQ(none.name, "Add your email");
  EXPECT_EQ(none.line, "IMAP or JMAP");
}

TEST(SettingsPageFrame, TakesTheFirstPageThatApplies) {
  // One state is changed step by step from here on, so each expectation builds on what the earlier
  // steps left set.
  auto state = fresh_state(true);
  auto index = page_frame(state, true);
  EXPECT_EQ(index.page, "index");
  EXPECT_FALSE(index.back_shown);

  state.index_shown = false;
  state.section = SectionId::accounts;
  auto accounts = page_frame(state, false);
  EXPECT_EQ(accounts.page, "accounts");
  EXPECT_TRUE(accounts.back_shown);
  EXPECT_EQ(accounts.back_label, "Settings");
  EXPECT_TRUE(accounts.head_action_shown);
  // The second argument was false for this frame: the head action is still shown, but not enabled.
  EXPECT_FALSE(accounts.head_action_enabled);

  state.account_form = text::AccountFields{};
  state.editing_account = account("work");
  EXPECT_EQ(page_frame(state, true).title, "work");
  // Unlike the profile card, the title takes an empty display name as it is and does not fall back
  // to "work".
  state.editing_account->display_name = "";
  EXPECT_EQ(page_frame(state, true).title, "");

  // The account form is cleared first, so that the rule editor is the page that applies.
  state.account_form.reset();
  state.editing_account.reset();
  state.rule_editor = text::rule_form(std::nullopt);
  // The editor holds a rule with an id, and the title is "Rule".
  state.rule_editor->id = "a1";
  auto rule = page_frame(state, true);
  EXPECT_EQ(rule.title, "Rule");
  EXPECT_EQ(rule.about, "Every message");
  state.rule_editor->conditions.push_back({text::ConditionKind::from, "ann@example.com"});
  EXPECT_EQ(page_frame(state, true).about, "from:ann@example.com");
}

// Three views: one in the first space, one in the second and one in no space. The tests below find
// rows by position, so the order matters.
model::WorkflowResponse workflow() {
  model::WorkflowResponse flow;
  flow.views.push_back({.name = "inbox", .label = "Inbox", .space = "main"});
  flow.views.push_back({.name = "receipts", .label = "Receipts", .space = "home"});
  flow.views.push_back({.name = "reading", .label = "Reading"});
  flow.spaces = {{.name = "main", .label = "Main"}, {.name = "home", .label = "Home"}};
  return flow;
}

TEST(SettingsNotifications, ShowTheDefaultInboxAndLabelViewsByTheirSpace) {
  const server::bucket::Settings settings;
  const auto rows = view_switches(settings, workflow(), "notify_views");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, "Inbox");
  EXPECT_TRUE(rows[0].on);
  EXPECT_EQ(rows[0].edge, "");
  // A view of the second space carries that space's label in front, while the inbox in "main"
  // keeps its own label alone.
  EXPECT_EQ(rows[1].label, "Home – Receipts");
  EXPECT_FALSE(rows[1].on);
  EXPECT_EQ(rows[1].dot, "tile-solid.coral");
  EXPECT_EQ(rows[2].dot, "tile-solid.orange");
  EXPECT_EQ(rows[2].edge, "top");
  // Settings that are not there give no rows at all, whereas settings without a stored choice give
  // the default ones.
  EXPECT_TRUE(view_switches(std::nullopt, workflow(), "notify_views").empty());
}

TEST(SettingsNotifications, SwitchingChangesOnlyItsKeyAndKeepsAnEmptyChoice) {
  const std::vector<std::string> names{"inbox", "receipts", "reading"};
  auto prefs = json::parse(R"({"theme":"x"})").value();
  // No choice is stored yet, so the change starts from the default, in which the inbox is on.
  // Switching on "receipts" therefore writes both names.
  prefs = with_view_chosen(prefs, "notify_views", names, "receipts", true);
  EXPECT_EQ(json::write(prefs), R"({"theme":"x","notify_views":["inbox","receipts"]})");
  prefs = with_view_chosen(prefs, "notify_views", names, "inbox", false);
  prefs = with_view_chosen(prefs, "notify_views", names, "receipts", false);
  // Switching off the last view leaves an empty list under the key. Were the key removed, the
  // default would apply and the inbox would be on again.
  EXPECT_EQ(json::write(prefs), R"({"theme":"x","notify_views":[]})");
  const server::bucket::Settings emptied{.prefs = prefs};
  for (const auto& row : view_switches(emptied, workflow(), "notify_views")) EXPECT_FALSE(row.on);
}

}  // namespace
}  // namespace zarno::settings_view
