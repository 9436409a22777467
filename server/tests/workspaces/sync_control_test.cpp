/*
 * Covers the hub through which sync status and arrivals reach their listeners, and the JSON form
 * of both. Status goes through a watch channel, where a subscriber sees just the latest snapshot,
 * while arrivals go through a bounded broadcast channel, where each one counts and a slow receiver
 * learns how many it lost. The record tests then pin the exact text written and what the reader
 * accepts or refuses.
 */
#include "server/src/workspaces/sync_control.hpp"

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"

namespace zarno::server {
namespace {

using async::broadcast::Lagged;

Arrival mail(std::vector<std::string> ids) { return Arrival{Arrival::Mail{std::move(ids)}}; }

TEST(SyncControl, TheDeviceHubRunsNoChecks) {
  auto hub = SyncControl::device();
  EXPECT_EQ(json::write(hub.snapshot()),
            R"({"kind":"sync_status","available":false,"accounts":[],"writing":false,)"
            R"("remote_reachable":false})");
  // The device hub is unavailable whatever its accounts; a hub that is available but has none
  // answers differently. A refused request is not counted in requested().
  EXPECT_EQ(hub.request(), CheckRequestResult::unavailable);
  EXPECT_EQ(SyncControl(true, false).request(), CheckRequestResult::no_accounts);
  EXPECT_EQ(hub.requested(), 0u);
}

TEST(SyncControl, WatchersWakeOnlyForRealChanges) {
  auto hub = SyncControl::device();
  // The copy shares its state with the hub, so the changes made through it below reach a watcher
  // of the original.
  auto copy = hub;  // NOLINT(performance-unnecessary-copy-initialization): copies are tested
  auto watcher = hub.subscribe();
  copy.set_remote_reachable(false);
  EXPECT_FALSE(watcher.has_changed());
  copy.set_writing(true);
  // Setting the value it already has publishes nothing, as with the reachability above, which was
  // false from the start.
  copy.set_writing(true);
  EXPECT_TRUE(watcher.has_changed());
  EXPECT_TRUE(watcher.get_and_mark_seen().writing);
  EXPECT_FALSE(watcher.has_changed());

  auto late = hub.subscribe();
  // A new subscriber starts with the present snapshot marked as seen. The two changes that follow
  // reach it as one, holding the last state.
  EXPECT_FALSE(late.has_changed());
  hub.set_writing(false);
  hub.set_remote_reachable(true);
  EXPECT_TRUE(late.has_changed());
  EXPECT_EQ(late.get_and_mark_seen(),
            (SyncSnapshot{.available = false, .writing = false, .remote_reachable = true}));
}

// Unset and false are different states here, so going from one to the other wakes the watchers.
TEST(SyncControl, UnsetReachabilityBecomingFalseIsAChange) {
  SyncControl hub(true, std::nullopt);
  auto watcher = hub.subscribe();
  hub.set_remote_reachable(false);
  EXPECT_TRUE(watcher.has_changed());
}

TEST(SyncControl, ArrivalsReachOnlyLaterSubscribersAndReportLag) {
  auto hub = SyncControl::device();
  // Announced before anyone subscribed, so it is neither received nor counted as lag.
  hub.announce(mail({"lost"}));
  auto receiver = hub.arrivals();
  for (int i = 0; i < 1030; ++i) hub.announce(mail({std::to_string(i)}));
  using Received = std::expected<Arrival, async::broadcast::RecvError>;
  // The channel keeps the latest 1024 arrivals: of 1030, the first six ("0" to "5") are gone. The
  // error comes once, and reading then goes on at the oldest one kept, "6".
  EXPECT_EQ(receiver.try_recv(), Received(std::unexpected(Lagged{6})));
  EXPECT_EQ(receiver.try_recv(), mail({"6"}));
  EXPECT_EQ(receiver.try_recv(), mail({"7"}));
}

TEST(SyncRecords, WriteTheirKeysAsTheWireHasThem) {
  SyncSnapshot snapshot{.available = true,
                        .accounts = {{.name = "a", .phase = SyncPhase::backfilling, .checked = 3}}};
  // An unset remote_reachable is left out altogether, while an unset error is written as null.
  EXPECT_EQ(json::write(snapshot),
            R"({"kind":"sync_status","available":true,"accounts":[{"name":"a","phase":)"
            R"("backfilling","pending":false,"initial_import_incomplete":false,"error":null,)"
            R"("checked":3}],"writing":false})");
  EXPECT_EQ(json::write(mail({"a1", "b2"})), R"({"kind":"mail","ids":["a1","b2"]})");
}

TEST(SyncRecords, ReadWithDefaultsAndRefuseWhatBreaksTheRules) {
  auto read =
      must(json::read<SyncSnapshot>(R"({"kind":"sync_status","available":true,"accounts":[]})"));
  EXPECT_FALSE(read.writing);
  EXPECT_EQ(read.remote_reachable, std::nullopt);
  // A record may also come as an array with its fields in order. The kind is read as plain text
  // here, so "x" passes.
  EXPECT_EQ(must(json::read<SyncSnapshot>(R"(["x",false,[],true,null])")).kind, "x");
  // The ids may come before the kind that decides which arrival they belong to.
  EXPECT_EQ(must(json::read<Arrival>(R"({"ids":["x"],"kind":"resurfaced"})")),
            Arrival{Arrival::Resurfaced{{"x"}}});

  auto phase = must_fail(json::read<SyncAccount>(
      R"({"name":"a","phase":"syncing","pending":false,"initial_import_incomplete":false,"checked":0})"));
  // The error for an unknown phase must list the ones that are allowed.
  for (auto name : {"idle", "fetching", "backfilling", "retrying"}) {
    EXPECT_NE(phase.full().find(name), std::string::npos) << phase.full();
  }
  // Refused in turn: a required key left out, a key given twice, and a value that is no record at
  // all.
  for (auto text : {R"({"kind":"sync_status","accounts":[]})",
                    R"({"kind":"sync_status","available":true,"available":true,"accounts":[]})",
                    R"("sync_status")"}) {
    EXPECT_FALSE(json::read<SyncSnapshot>(text)) << text;
  }
  // An arrival needs both its ids and a known kind.
  for (auto text : {R"({"kind":"mail"})", R"({"kind":"new","ids":[]})"}) {
    EXPECT_FALSE(json::read<Arrival>(text)) << text;
  }
}

}  // namespace
}  // namespace zarno::server
