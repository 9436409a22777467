/*
 * Checks two decisions about a mail check, made from plain values without a window: whether one
 * may be asked for, and whether an accepted one is still running. The first weighs the owner's
 * sync status against how far the mirror has got, the second compares a number with what each
 * account has checked.
 */
#include "src/main_view/mail_check.hpp"

#include <gtest/gtest.h>

namespace zarno::main_view {
namespace {

using app::CheckActivity;
using app::CheckState;
using server::SyncAccount;
using server::SyncPhase;
using server::bucket::mirror::MirrorProgress;

app::SyncStatus open_status(std::vector<SyncAccount> accounts) {
  app::SyncStatus status;
  status.snapshot = server::SyncSnapshot{.available = true, .accounts = std::move(accounts)};
  status.link = events::Link::open;
  return status;
}

// An outcome without progress, as distinct from one that holds an error text.
const MirrorOutcome kNoProgress = std::optional<MirrorProgress>();
const MirrorOutcome kCaughtUp = MirrorProgress{.metadata_complete = true, .caught_up = true};
const MirrorOutcome kBehind = MirrorProgress{.metadata_complete = true, .caught_up = false};

TEST(MayCheck, NeedsAnIdleCheckAndAnAnsweringSide) {
  auto idle = open_status({{.name = "a"}});
  EXPECT_TRUE(may_check(idle, kNoProgress)) << "the owner has accounts";
  EXPECT_TRUE(may_check(idle, MirrorOutcome(std::string("unreadable"))));
  EXPECT_FALSE(may_check(open_status({}), kNoProgress)) << "no account to check";
  EXPECT_FALSE(may_check(app::SyncStatus{}, kNoProgress)) << "no owner status";

  auto asked = idle;
  asked.check = CheckState::waiting;
  EXPECT_FALSE(may_check(asked, kNoProgress));
  EXPECT_FALSE(may_check(open_status({{.name = "a", .pending = true}}), kNoProgress));
  EXPECT_FALSE(may_check(open_status({{.name = "a", .phase = SyncPhase::fetching}}), kNoProgress));

  // With progress known, an idle account is no longer enough: a copy that is behind refuses, and
  // one that has caught up also needs the service to be reachable.
  EXPECT_FALSE(may_check(idle, kBehind));
  EXPECT_FALSE(may_check(idle, kCaughtUp)) << "the service's reachability is unknown";
  idle.reachable = true;
  EXPECT_TRUE(may_check(idle, kCaughtUp));
  EXPECT_TRUE(may_check(app::SyncStatus{.reachable = true}, kCaughtUp));
}

TEST(AcceptedState, EndsWhenEveryAccountRanTheCheck) {
  // For 7 both accounts are far enough, at 7 and 9. For 8 account `a` falls short, so the check
  // goes on.
  auto status = open_status({{.name = "a", .checked = 7}, {.name = "b", .checked = 9}});
  EXPECT_EQ(accepted_state(status, 7), CheckState::idle);
  EXPECT_EQ(accepted_state(status, 8), CheckState::checking);
  status.activity = CheckActivity::busy_then_idle;
  EXPECT_EQ(accepted_state(status, 8), CheckState::idle) << "the accounts went busy and back";
  // With no accounts, "every account ran it" would hold trivially, so an empty status must not
  // count as the end.
  EXPECT_EQ(accepted_state(app::SyncStatus{}, 1), CheckState::checking) << "no status yet";
}

}  // namespace
}  // namespace zarno::main_view
