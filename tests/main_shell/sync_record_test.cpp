/*
 * Checks how server snapshots move a mail check along. record_snapshot changes the status in
 * place, so the order of snapshots matters: a check ends once the accounts reach its generation,
 * or once they were seen busy and then quiet.
 */
#include "src/main_view/shell/sync_record.hpp"

#include <gtest/gtest.h>

namespace zarno::main_view {
namespace {

using app::CheckActivity;
using app::CheckState;
using server::SyncPhase;

// Only "work" takes the given phase; "home" keeps the default, so one busy account is enough to
// make the whole snapshot busy.
server::SyncSnapshot accounts_at(std::uint64_t checked, SyncPhase phase = SyncPhase::idle) {
  return {.available = true,
          .accounts = {{.name = "work", .phase = phase, .checked = checked},
                       {.name = "home", .checked = checked}}};
}

// A check the server accepted as generation 7.
app::SyncStatus checking_seven() { return {.check_generation = 7, .check = CheckState::checking}; }

TEST(SyncRecord, ASnapshotOpensTheLinkAndLeavesAnIdleCheckAlone) {
  app::SyncStatus status{.link = events::Link::reconnecting};
  record_snapshot(status, accounts_at(0, SyncPhase::fetching));
  EXPECT_EQ(status.link, events::Link::open);
  EXPECT_EQ(status.check, CheckState::idle);
  EXPECT_EQ(status.activity, CheckActivity::none);
}

TEST(SyncRecord, ACheckRunsUntilEveryAccountHasRunItsGeneration) {
  auto status = checking_seven();
  record_snapshot(status, accounts_at(6));
  EXPECT_EQ(status.check, CheckState::checking);
  record_snapshot(status, accounts_at(7));
  EXPECT_EQ(status.check, CheckState::idle);
}

TEST(SyncRecord, ACheckEndsWhenTheAccountsWentBusyAndQuietAgain) {
  auto status = checking_seven();
  // The accounts stay at generation 6, short of 7, so the end of this check can come only from the
  // busy and quiet snapshots.
  record_snapshot(status, accounts_at(6, SyncPhase::fetching));
  EXPECT_EQ(status.check, CheckState::checking);
  EXPECT_EQ(status.activity, CheckActivity::busy_seen);
  record_snapshot(status, accounts_at(6));
  EXPECT_EQ(status.check, CheckState::idle);
  EXPECT_EQ(status.activity, CheckActivity::busy_then_idle);
}

TEST(SyncRecord, ACheckStillWaitingForTheServerOnlyRecordsWhatItSaw) {
  // No generation has been accepted yet, so even accounts at 9 cannot end the check.
  app::SyncStatus status{.check = CheckState::waiting};
  record_snapshot(status, accounts_at(9, SyncPhase::fetching));
  record_snapshot(status, accounts_at(9));
  EXPECT_EQ(status.check, CheckState::waiting);
  EXPECT_EQ(status.activity, CheckActivity::busy_then_idle);
}

}  // namespace
}  // namespace zarno::main_view
