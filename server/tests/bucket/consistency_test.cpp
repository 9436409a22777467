/*
 * Compares the membership kept up to date by many small commits with one built from scratch, after
 * long random runs and after a writer process is killed. `random_change` makes one change from a
 * seeded generator and serves both tests. The remaining tests ask SQLite for its query plans, to
 * make sure that repairing threads and listing a view start from the few rows concerned.
 */
#include <csignal>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "model/src/view_listing.hpp"
#include "server/src/bucket/placement.hpp"
#include "server/src/bucket/threads.hpp"
#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using testing::BucketFile;
using testing::membership_rows;
using testing::rebuilt_membership_rows;

// One random change of the kinds the workspace makes: stores and re-stores, verdicts and routes,
// moves, merges, trash, reads and setting a conversation aside for later.
Result<void> random_change(Bucket& bucket, std::mt19937& random) {
  // Gives 0 to count - 1. Each draw advances the one generator, so a seed replays the same run,
  // and an added draw shifts everything after it.
  auto pick = [&](int count) { return static_cast<int>(random() % count); };
  // The pools are small on purpose: ids soon repeat, so messages are stored again under other
  // threads and senders. Changes may also name a message or thread that is not there yet.
  auto message_id = std::format("m{}", pick(40));
  auto thread = std::format("t{}", pick(12));
  auto sender = std::format("s{}@x", pick(6));
  // Storing takes two of the nine numbers, and 8 falls to the default.
  switch (pick(9)) {
    case 0:
    case 1: {
      auto message = testing::received(message_id, sender, thread, pick(1000));
      if (pick(4) == 0) {
        // The attachment and its tag are set together, on about a quarter of the stored messages.
        message.attachments.push_back({"2", "f.pdf", "application/pdf", 9, "attachment", {}});
        message.tags.push_back("has:attachment");
      }
      if (pick(5) == 0) message.tags.push_back("role:trash");
      TRY(bucket.upsert_pulled(std::move(message)));
      return {};
    }
    case 2: {
      // These statements go straight to the tables, so they need a write of their own, whose
      // commit then updates the membership. The verdict and the route land in the same commit.
      auto write = TRY(bucket.begin_write());
      TRY(
          bucket.connection().run("INSERT INTO screener(sender, verdict) VALUES (?1, ?2) "
                                  "ON CONFLICT(sender) DO UPDATE SET verdict = excluded.verdict",
                                  sender, pick(3) == 0 ? "out" : "in"));
      if (pick(2) == 0) {
        TRY(bucket.connection().run("INSERT OR REPLACE INTO route(sender, view) VALUES (?1, ?2)",
                                    sender, pick(2) == 0 ? "reading" : "records"));
      }
      return bucket.commit(std::move(write));
    }
    case 3: return bucket.move_thread_to_view(thread, pick(2) == 0 ? "inbox" : "reading");
    case 4: return testing::merge_unless_same(bucket, thread, std::format("t{}", pick(12)));
    case 5: {
      auto write = TRY(bucket.begin_write());
      // Leaving here drops the write uncommitted, which is harmless as nothing has been changed
      // yet.
      if (!TRY(bucket.message(message_id))) return {};
      const std::vector<std::string> trash{"folder:Trash", "role:trash"};
      TRY(bucket::replace_placement(bucket.connection(), message_id, trash));
      return bucket.commit(std::move(write));
    }
    case 6: TRY(bucket.mark_seen(message_id)); return {};
    case 7: {
      const std::optional<std::string_view> state =
          pick(2) == 0 ? std::optional<std::string_view>("later") : std::nullopt;
      return bucket.set_thread_state(thread, state, std::nullopt, std::nullopt);
    }
    default: return bucket.set_provider_seen(message_id, false, TRY(bucket.replica_revision()));
  }
}

TEST(Membership, ARandomRunOfChangesEqualsAFullRebuild) {
  BucketFile file;
  auto bucket = file.open();
  // A fixed seed, so a failing step can be reached again.
  std::mt19937 random(20261228);
  for (int step = 1; step <= 400; ++step) {
    must(random_change(bucket, random));
    // A rebuild goes over the whole membership, so the comparison is made just four times, the
    // last after step 400.
    if (step % 100 == 0) {
      ASSERT_EQ(membership_rows(bucket), rebuilt_membership_rows(bucket)) << "after step " << step;
    }
  }
  // Guards against a run in which both lists were equal because they were empty.
  EXPECT_FALSE(membership_rows(bucket).empty());
}

TEST(Membership, AWriterKilledAtRandomMomentsLeavesASoundFile) {
  BucketFile file;
  std::mt19937 random(7);
  for (int round = 0; round < 8; ++round) {
    // The first rounds start from no file, so that some kills land while the file is created.
    const bool creating = round < 4;
    if (creating) {
      // The files beside the bucket go too, so that a log from an earlier round cannot meet a new
      // file. Later rounds keep the file and build on what the last kill left.
      for (auto suffix : {"", "-wal", "-shm", "-journal"})
        std::filesystem::remove(file.path() + suffix);
    }
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      // Not wrapped in `must`: if opening fails, the loop is skipped and the child ends by itself,
      // which the parent notices.
      auto bucket = Bucket::open(file.path(), "key");
      std::mt19937 own(round);
      while (bucket && random_change(*bucket, own)) {
      }
      // Leaves without running destructors or exit handlers, which in a forked child would act on
      // state copied from the test process.
      _exit(1);
    }
    // In microseconds: about 0.5 to 15.5 ms while the file is being created, and 20 to 100 ms once
    // there is one.
    usleep(creating ? 500 + random() % 15'000 : 20'000 + random() % 80'000);
    kill(child, SIGKILL);
    int status = 0;
    // Waits until the child is gone, so that it no longer holds the file when the bucket is opened
    // below.
    waitpid(child, &status, 0);
    // A child that was not ended by the signal had a failing open or change, and the round would
    // prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself in round " << round;

    auto bucket = file.open();
    EXPECT_EQ(must(bucket.connection().one<std::string>("PRAGMA integrity_check")), "ok");
    must(bucket.mark_seen("after-the-kill"));  // A commit brings pending marks up to date.
    EXPECT_EQ(membership_rows(bucket), rebuilt_membership_rows(bucket)) << "round " << round;
  }
}

TEST(Membership, ThreadRepairStartsFromTheAffectedMessages) {
  BucketFile file;
  auto bucket = file.open();
  // Fifty messages over five threads, ten in each.
  for (int i = 0; i < 50; ++i) {
    must(bucket.upsert_pulled(
        testing::received(std::format("m{}", i), "a@x", std::format("t{}", i % 5), i)));
  }
  must(bucket.merge_thread("t1", "t2"));
  std::string plan;
  for (const auto& [id, parent, unused, detail] :
       must(bucket.connection().query<std::int64_t, std::int64_t, std::int64_t, std::string>(
           std::format("EXPLAIN QUERY PLAN {}", bucket::thread_repair_statement()), "[\"m1\"]",
           "[\"t1\"]"))) {
    plan += detail + "\n";
  }
  // The thread tags of the affected messages are found by message, never by walking every
  // "thread:" tag and then looking for the affected messages among them.
  EXPECT_NE(plan.find("SCAN affected\nSEARCH tags USING COVERING INDEX sqlite_autoindex_tags_1 "
                      "(message_id=?"),
            std::string::npos)
      << plan;
  EXPECT_EQ(plan.find("SCAN tags"), std::string::npos) << plan;
  // Only the affected messages are visited for the update.
  EXPECT_EQ(plan.find("SCAN messages"), std::string::npos) << plan;
}

TEST(Membership, AViewPageIsCutFromItsIndexBeforeAnythingIsJoined) {
  BucketFile file;
  auto bucket = file.open();
  // One message is enough, because the plan is read and the query itself is not run.
  must(bucket.upsert_pulled(testing::received("m1", "a@x", "t", 1)));
  auto query = must(model::view_window("everything", model::ListOrder::newest, "", 5000, 50));
  std::string plan;
  for (const auto& [id, parent, unused, detail] :
       must(bucket.connection().query<std::int64_t, std::int64_t, std::int64_t, std::string>(
           "EXPLAIN QUERY PLAN " + query.sql, query.params))) {
    plan += detail + "\n";
  }
  // The page comes from the index by its view, so its cost does not follow the size of the
  // mailbox. The checks below rule out full scans, while looking up single messages by key remains
  // allowed.
  EXPECT_NE(plan.find("SEARCH t USING INDEX view_threads_by_date (view=?)"), std::string::npos)
      << plan;
  EXPECT_EQ(plan.find("SCAN messages"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("SCAN tags"), std::string::npos) << plan;
}

}  // namespace
}  // namespace zarno::server
