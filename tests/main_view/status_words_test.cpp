/*
 * Pins the wording of the window's status texts and the predicates behind them. The functions take
 * plain values, so no window or engine runs: account phases become words, the status line joins
 * them with sends, changes and device progress, and the activity text and tip adapt the result to
 * being offline and to a running check. Whole strings are compared, so the order of the parts, the
 * separators and the singular and plural forms all count.
 */
#include "src/main_view/status_words.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zarno::main_view {
namespace {

using server::SyncAccount;
using server::SyncPhase;
using server::bucket::mirror::MirrorProgress;
using Words = std::vector<std::string>;

// The name is the same for all accounts made here; the check for unpublished accounts below relies
// on it being "a".
SyncAccount account(SyncPhase phase, bool pending = false, bool importing = false) {
  return {.name = "a", .phase = phase, .pending = pending, .initial_import_incomplete = importing};
}

// A fetching account hides another that is only pending, so the first case gives one phrase. An
// unfinished import reads as paused while its account retries. In the fourth case the fetching
// account comes second, yet its words come first: the order is that of the phrases, not of the
// accounts.
TEST(ReceiveWords, TellTheSyncInAFixedOrder) {
  const std::pair<Accounts, Words> cases[] = {
      {{account(SyncPhase::idle, true), account(SyncPhase::fetching)}, {"Checking mail…"}},
      {{account(SyncPhase::idle, true)}, {"Waiting to check mail…"}},
      {{account(SyncPhase::retrying, false, true)}, {"Import paused", "Mail sync retrying…"}},
      {{account(SyncPhase::backfilling, false, true), account(SyncPhase::fetching)},
       {"Checking mail…", "Importing older mail…"}},
      {{account(SyncPhase::idle)}, {}},
  };
  for (const auto& [accounts, words] : cases) {
    EXPECT_EQ(receive_words(accounts, false), words);
  }
  // With no account list at all, the second argument alone decides between silence and the import
  // words.
  EXPECT_EQ(receive_words(std::nullopt, false), Words{});
  EXPECT_EQ(receive_words(std::nullopt, true), Words{"Waiting to import…"});
}

// The connected base case: sources start with an open link and a reachable service, and each test
// adds what it is about.
StatusSources open_with(Accounts accounts) {
  return {.owner = std::move(accounts), .link = events::Link::open, .reachable = true};
}

TEST(StatusLine, PutsUpdatingAfterTheCheckAndDropsItBesideTheProgress) {
  auto waiting = open_with({account(SyncPhase::idle, true)});
  waiting.updating = true;
  EXPECT_EQ(status_line(waiting), "Waiting to check mail… · Updating mail…");

  auto idle = open_with({account(SyncPhase::idle)});
  idle.updating = true;
  EXPECT_EQ(status_line(idle), "Updating mail…");

  // `updating` is still set, but incomplete metadata puts "Syncing mail…" in its place.
  idle.mirror = MirrorProgress{.retained = 40, .total = 90, .metadata_complete = false};
  EXPECT_EQ(status_line(idle), "Syncing mail… · 40 of 90 on this device");

  // Once the metadata is complete, the updating words return and the device count stays beside
  // them.
  idle.mirror = MirrorProgress{.retained = 90, .total = 90, .metadata_complete = true};
  EXPECT_EQ(status_line(idle), "Updating mail… · 90 of 90 on this device");
}

TEST(StatusLine, JoinsSendsChangesAndProgress) {
  auto done = open_with({account(SyncPhase::idle)});
  done.mirror =
      MirrorProgress{.retained = 7, .total = 7, .metadata_complete = true, .caught_up = true};
  EXPECT_EQ(status_line(done), "Mail is up to date · 7 of 7 on this device");

  // A single message is told without a number, in sending and in the queue alike; from two on the
  // number appears. The pair 2 and 1 here and the pair 1 and 3 below cover both forms of each
  // phrase.
  done.sending = 2;
  done.queued_sends = 1;
  EXPECT_EQ(status_line(done),
            "Sending 2 messages… · Message queued · Mail is up to date · 7 of 7 on this device");

  done.sending = 1;
  done.queued_sends = 3;
  // The mirror holds an error text in place of progress. The line does not repeat that text, and
  // the device count goes with the progress.
  done.mirror = std::string("no replica");
  EXPECT_EQ(status_line(done), "Sending… · 3 messages queued · Mail status unavailable");
}

// Changes the service keeps failing are told as waiting, with all the queue holds, in place of
// "Updating mail…" and of any word that mail is up to date; offline words win over them.
TEST(StatusLine, TellsTheChangesTheServiceKeepsFailing) {
  auto failing = open_with({account(SyncPhase::idle)});
  failing.mirror =
      MirrorProgress{.retained = 7, .total = 7, .metadata_complete = true, .caught_up = true};
  // No queue count is set here, and the failing change is still told as 1.
  failing.failing_changes = 1;
  EXPECT_EQ(status_line(failing),
            "1 change waiting: the mail server keeps failing · 7 of 7 on this device");
  // One failing among three queued is told as 3: the queue's count is used, not the sum.
  failing.queued_changes = 3;
  failing.sending = 1;
  EXPECT_EQ(status_line(failing),
            "Sending… · 3 changes waiting: the mail server keeps failing · 7 of 7 on this device");
  // Changes that keep failing do not count as work, even with three of them queued.
  EXPECT_FALSE(working({.reachable = true, .queued_changes = 3, .failing_changes = 3},
                       app::CheckState::idle));

  failing.reachable = false;
  EXPECT_EQ(activity_tip(failing, app::CheckState::idle),
            "Offline: showing mail on this device · 3 changes waiting");

  // The last argument is the number of queued changes. Three queued count as updating until the
  // status says that all three are failing.
  app::SyncStatus status{.reachable = true};
  EXPECT_TRUE(updating(status, 0, 3));
  status.failing = 3;
  EXPECT_FALSE(updating(status, 0, 3)) << "they wait; nothing is under way";
  EXPECT_TRUE(updating(status, 1, 3)) << "a gesture on its way still is";
}

TEST(StatusLine, TellsTheLinkWhileNothingElseIsKnown) {
  // Empty sources carry the link's starting value, which reads as connecting.
  EXPECT_EQ(status_line({}), "Connecting…");
  EXPECT_EQ(status_line({.link = events::Link::reconnecting}), "Reconnecting…");
  EXPECT_EQ(status_line({.link = events::Link::closed}), "Mail connection closed");
  // An open link without an account list is no longer a matter of the connection, so the words
  // turn to mail checking.
  EXPECT_EQ(status_line({.link = events::Link::open}), "Mail checking unavailable");
  // The progress kept from before is no news that mail is up to date until the service answers.
  StatusSources kept{.mirror =
                         MirrorProgress{.total = 1, .metadata_complete = true, .caught_up = true}};
  // Neither the connecting words nor the up-to-date words appear here, only the device count.
  EXPECT_EQ(status_line(kept), "0 of 1 on this device");
  kept.reachable = true;
  EXPECT_EQ(status_line(kept), "Mail is up to date · 0 of 1 on this device");
}

TEST(ActivityText, CountsTheWaitingChangesOffline) {
  StatusSources offline{.reachable = false};
  // With nothing queued the sentence stays general and gives no number.
  EXPECT_EQ(activity_text(offline, true, false),
            "Offline · Mail server unavailable · Changes will send when connected");
  offline.queued_changes = 1;
  EXPECT_EQ(activity_text(offline, true, false),
            "Offline · Mail server unavailable · 1 change will send when connected");
  offline.queued_changes = 4;
  EXPECT_EQ(activity_text(offline, true, false),
            "Offline · Mail server unavailable · 4 changes will send when connected");
}

// Offline, the status line's place tells the offline words, never that mail is up to date.
TEST(ActivityTip, TellsTheOfflineWordsWithTheWaitingChanges) {
  StatusSources offline{
      .mirror =
          MirrorProgress{.retained = 3, .total = 3, .metadata_complete = true, .caught_up = true},
      .reachable = false};
  EXPECT_EQ(activity_tip(offline, app::CheckState::idle), "Offline: showing mail on this device");
  offline.queued_changes = 1;
  // A waiting check does not displace the offline words.
  EXPECT_EQ(activity_tip(offline, app::CheckState::waiting),
            "Offline: showing mail on this device · 1 change waiting");
  offline.queued_changes = 2;
  EXPECT_EQ(activity_tip(offline, app::CheckState::idle),
            "Offline: showing mail on this device · 2 changes waiting");
}

// Offline, only the queued actions count as waiting changes: a message in its undo time, or on
// its way into the queue, joins them once it is queued on the device, and is counted once.
TEST(ActivityTip, CountsTheQueuedActionsAloneAsWaitingChanges) {
  // One message sending and one queued for sending add nothing to the count; the two queued
  // changes set below give exactly 2.
  StatusSources offline{.reachable = false, .sending = 1, .queued_sends = 1};
  EXPECT_EQ(activity_tip(offline, app::CheckState::idle), "Offline: showing mail on this device");
  EXPECT_EQ(activity_text(offline, true, false),
            "Offline · Mail server unavailable · Changes will send when connected");
  offline.queued_changes = 2;
  EXPECT_EQ(activity_tip(offline, app::CheckState::idle),
            "Offline: showing mail on this device · 2 changes waiting");
  EXPECT_EQ(activity_text(offline, true, false),
            "Offline · Mail server unavailable · 2 changes will send when connected");
}

TEST(ActivityText, InvitesANewCheckOnlyWhenIdleWithProgress) {
  auto sources = open_with({account(SyncPhase::idle)});
  // Without progress there is no status to report, so the text is the bare invitation.
  EXPECT_EQ(activity_text(sources, true, false), "Check mail");
  sources.mirror =
      MirrorProgress{.retained = 3, .total = 3, .metadata_complete = true, .caught_up = true};
  EXPECT_EQ(activity_text(sources, true, false),
            "Mail is up to date · 3 of 3 on this device · Click to check again");
  // The invitation needs the first flag true and the second false; turning either one removes it
  // and leaves the status.
  EXPECT_EQ(activity_text(sources, true, true), "Mail is up to date · 3 of 3 on this device");
  EXPECT_EQ(activity_text(sources, false, false), "Mail is up to date · 3 of 3 on this device");

  auto quiet = open_with({account(SyncPhase::idle)});
  // The tip stays empty where the activity text would say "Check mail", and a waiting check is
  // enough to fill it.
  EXPECT_EQ(activity_tip(quiet, app::CheckState::idle), "");
  EXPECT_EQ(activity_tip(quiet, app::CheckState::waiting), "Checking mail…");
}

TEST(StatusPredicates, FollowTheOwnersAccounts) {
  app::SyncStatus status;
  // The snapshot is available from the start, so the link alone accounts for the change in the two
  // checks that follow.
  status.snapshot = server::SyncSnapshot{.available = true, .accounts = {account(SyncPhase::idle)}};
  EXPECT_EQ(owner_accounts(status), std::nullopt);  // the link is still connecting
  status.link = events::Link::open;
  ASSERT_TRUE(owner_accounts(status));

  std::vector<server::AccountResponse> cached(1);
  cached[0].name = "b";
  // The owner's list holds only "a", so a cached "b" counts as unpublished. With no owner list,
  // below, nothing does.
  EXPECT_TRUE(unpublished(owner_accounts(status), cached));
  cached[0].name = "a";
  EXPECT_FALSE(unpublished(owner_accounts(status), cached));
  EXPECT_FALSE(unpublished(std::nullopt, cached));

  EXPECT_FALSE(updating(status, 0, 0));
  EXPECT_TRUE(updating(status, 0, 2));
  // A snapshot that is writing counts as updating even when both counts are zero.
  status.snapshot->writing = true;
  EXPECT_TRUE(updating(status, 0, 0));
  status.reachable = false;
  // An unreachable service wins over the writing snapshot, the gesture and the queued change
  // together.
  EXPECT_FALSE(updating(status, 1, 1));

  EXPECT_FALSE(working({.reachable = false, .sending = 1}, app::CheckState::checking));
  // A waiting check is work even when the account is idle, and a retrying account, below, is work
  // without a check.
  EXPECT_TRUE(working(open_with({account(SyncPhase::idle)}), app::CheckState::waiting));
  EXPECT_FALSE(working(open_with({account(SyncPhase::idle)}), app::CheckState::idle));
  EXPECT_TRUE(working(open_with({account(SyncPhase::retrying)}), app::CheckState::idle));
}

}  // namespace
}  // namespace zarno::main_view
