/*
 * Pins the wording the settings pages show for accounts, members, views, rules and assistants. The
 * functions under test turn stored values into display text, colors or glyphs, and the tests
 * concentrate on fallbacks: unknown names, absent data, zero counts and values that have no words
 * of their own. Expected strings are compared whole, so a changed separator or plural fails here.
 */
#include "src/settings_view/page_text.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarno::settings_view {
namespace {

TEST(PageText, AccountStatusFollowsTheSyncEntry) {
  using server::SyncAccount;
  using server::SyncError;
  using server::SyncPhase;
  // The rows show which field wins when several are set: an error over pending, pending over the
  // fetching phase, and a retrying phase over the unfinished import. The last row lists only
  // "Home" while the status asked for is that of "Work", so an account missing from a known list
  // is waiting to import.
  const std::vector<std::pair<SyncAccount, std::string_view>> cases = {
      {{.name = "Work", .error = SyncError::check_failed}, "Could not check mail"},
      {{.name = "Work", .pending = true, .error = SyncError::sync_restarting},
       "Mail sync restarting"},
      {{.name = "Work", .phase = SyncPhase::fetching, .pending = true}, "Waiting to check mail…"},
      {{.name = "Work", .phase = SyncPhase::fetching}, "Checking mail…"},
      {{.name = "Work", .phase = SyncPhase::retrying, .initial_import_incomplete = true},
       "Import paused"},
      {{.name = "Work", .initial_import_incomplete = true}, "Importing older mail…"},
      {{.name = "Work"}, ""},
      {{.name = "Home"}, "Waiting to import…"},
  };
  for (const auto& [entry, words] : cases) {
    const std::vector entries = {entry};
    EXPECT_EQ(accounts::status_words("Work", std::span(entries)), words);
  }
  // No list at all means the state is unknown, so nothing is claimed, unlike a list that lacks the
  // account.
  EXPECT_EQ(accounts::status_words("Work", std::nullopt), "");
}

TEST(PageText, AccountLineLeavesOutWhatIsNotKnown) {
  const server::AccountResponse imap{.name = "Work", .provider = "imap", .email = "a@example.com"};
  const server::AccountResponse jmap{.name = "Home", .provider = "jmap", .email = "b@example.com"};
  // The IMAP account has no SMTP host set, which adds the note about sending; the JMAP account
  // below has none either and gets no such note.
  EXPECT_EQ(accounts::line(imap, "Checking mail…", 1),
            "IMAP · needs an SMTP host to send · Checking mail… · 1 identity");
  EXPECT_EQ(accounts::line(jmap, "", 0), "JMAP · 0 identities");
  // An unknown identity count drops that part of the line, while a known zero is still written
  // out.
  EXPECT_EQ(accounts::line(jmap, "", std::nullopt), "JMAP");
  EXPECT_EQ(accounts::color(0), "blue");
  EXPECT_EQ(accounts::color(5), "blue");
  EXPECT_EQ(accounts::color(2), "green");
}

TEST(PageText, MemberInitialsUpperCaseTheWholeFirstCharacter) {
  EXPECT_EQ(people::initials("bea@example.com"), "B");
  // Sharp s is a single character whose upper case is two letters, so the result can be longer
  // than the character it came from.
  EXPECT_EQ(people::initials("\u00dfen@example.com"), "SS");
  EXPECT_EQ(people::initials(""), "");
}

TEST(PageText, ViewErrorsShowOnlyAtTheirControlAndNameEmptyLabels) {
  constexpr std::string_view empty = "label must not be empty";
  // Equal keys let the message through; the key's form then picks the noun. "new-space" and
  // "space:" keys speak of a space, while "new-view:work" speaks of a view although it contains a
  // space's name.
  EXPECT_EQ(views::error_for("new-space", "new-space", empty), "A space needs a name.");
  EXPECT_EQ(views::error_for("space:work", "space:work", empty), "A space needs a name.");
  EXPECT_EQ(views::error_for("new-view:work", "new-view:work", empty), "A view needs a name.");
  EXPECT_EQ(views::error_for("clients", "clients", empty), "A view needs a name.");
  // Messages other than the empty-label one pass through unchanged.
  EXPECT_EQ(views::error_for("clients", "clients", "no such view"), "no such view");
  EXPECT_EQ(views::error_for("bills", "clients", "no such view"), "");
  EXPECT_EQ(views::glyph("trash"), ViewGlyph::trash);
  EXPECT_EQ(views::glyph("all"), ViewGlyph::all);
  EXPECT_EQ(views::glyph("unknown"), ViewGlyph::all);
  EXPECT_EQ(views::tint("requests"), Tint::slate);
  EXPECT_EQ(views::tint("inbox"), Tint::blue);
  EXPECT_EQ(views::tint("clients"), Tint::coral);
}

TEST(PageText, RuleWordsNameTheViewWithItsSpace) {
  model::WorkflowResponse workflow;
  workflow.views = {{.name = "clients", .label = "Clients", .space = "work"},
                    {.name = "inbox", .label = "Inbox", .space = "main"}};
  workflow.spaces = {{.name = "main", .label = "Main"}, {.name = "work", .label = "Work"}};
  const text::Rule rule{.name = "r",
                        .actions = {{text::RuleAction::PutInView{"clients"}},
                                    {text::RuleAction::PutInView{"inbox"}},
                                    {text::RuleAction::SetState{"someday"}},
                                    {text::RuleAction::AddTag{"x"}},
                                    {text::RuleAction::MarkRead{}}}};
  // The view "clients" lies in the space "work", so both labels appear; "inbox" lies in "main",
  // whose label is left out. The state "someday" is worded as "later".
  EXPECT_EQ(rules::does(rule, &workflow),
            "put in Work \u2013 Clients · put in Inbox · later · tag x · mark read");
  // Without a workflow there are no labels to look up, so the stored view name is shown.
  EXPECT_EQ(rules::action_words(rule.actions[0], nullptr), "put in clients");
}

TEST(PageText, PlanCountsMessagesAndWarnsAboutCalendarTerms) {
  EXPECT_EQ(rules::plan_text(1, "Bills", "from:a"),
            "1 message matches \u201cBills\u201d. Applying it is safe to repeat.");
  // The query excludes calendar mail, yet the term alone brings the warning. Zero takes the
  // plural.
  EXPECT_EQ(rules::plan_text(0, "Bills", "-has:calendar"),
            "0 messages match \u201cBills\u201d. Applying it is safe to repeat. Calendar sub-tags "
            "are added at ingest, so only re-pulled mail matches here.");
}

TEST(PageText, EditorRowKeysAreDecimalIndexes) {
  EXPECT_EQ(rules::index_key("0"), 0U);
  // A leading plus sign is accepted, but a plus with no digits is not, and neither is anything
  // trailing the digits.
  EXPECT_EQ(rules::index_key("+1"), 1U);
  for (const auto* bad : {"-1", "a", "", "+", "1x"}) EXPECT_FALSE(rules::index_key(bad)) << bad;
}

TEST(PageText, UnknownOutcomesShowAsStoredAndOnlyRiskyPermissionsWarn) {
  EXPECT_EQ(assistants::outcome("succeeded"), "Done");
  EXPECT_EQ(assistants::outcome("paused"), "paused");
  std::vector<std::string_view> warned;
  for (const auto& permission : assistants::permissions()) {
    if (!permission.warning.empty()) warned.push_back(permission.key);
  }
  // The comparison includes order, so permissions() must list "send" before "destructive".
  EXPECT_EQ(warned, (std::vector<std::string_view>{"send", "destructive"}));
}

}  // namespace
}  // namespace zarno::settings_view
