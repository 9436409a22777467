/*
 * Checks the bookkeeping a bucket keeps while it copies another bucket's replica: the mirror_state
 * row, the triggers of its own replica log, and the progress it reports. One local bucket is fed
 * made-up overviews through start_mirror and finish_mirror, so nothing is transferred. A start has
 * to come first, since it records the hosted bucket, epoch and cursor that later calls are
 * measured against. The bucket's own revision is watched as well, because its steps show which
 * calls count as a change.
 */
#include "server/src/bucket/mirror/state.hpp"

#include <gtest/gtest.h>

#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::bucket::mirror {
namespace {

using replica::ReplicaOverview;

class MirrorState : public ::testing::Test {
 protected:
  // Bucket b, epoch e and protocol 1 are the identity the tests vary. The message total becomes
  // the second number of MirrorProgress; the two tags are not added to it.
  static ReplicaOverview hosted(std::string revision, std::int64_t messages = 0) {
    return {"b", "e", 1, std::move(revision), {{"messages", messages}, {"tags", 2}}};
  }
  std::string local_revision() { return must(bucket_.replica_state()).revision; }
  // NULL columns are written as '-', because concat_ws skips NULLs and the later fields would
  // shift left.
  std::string row() {
    return must(bucket_.connection().one<std::string>(
        "SELECT concat_ws(' ', bucket_id, epoch, ifnull(snapshot_collection, '-'), "
        "ifnull(snapshot_cursor, '-'), change_cursor, totals, caught_up) FROM mirror_state"));
  }
  // Stands in for a completed copy: a NULL snapshot_collection means no collection is left to
  // walk.
  void finish_snapshot() {
    must(bucket_.connection().run("UPDATE mirror_state SET snapshot_collection = NULL"));
  }

  testing::ReplicaFiles files_;
  Bucket bucket_ = files_.open("copy");
};

TEST_F(MirrorState, TheFirstStartRecordsTheHostedReplicaAndTurnsTheLogOff) {
  EXPECT_FALSE(must(bucket_.is_mirror()));
  EXPECT_EQ(must(bucket_.mirror_progress()), std::nullopt);
  auto before = local_revision();
  auto stored = must(bucket_.start_mirror(hosted("7", 3)));
  EXPECT_EQ(stored, (StoredMirror{"e", replica::Collection::runtime, std::nullopt, 7}));
  EXPECT_EQ(row(), R"(b e runtime - 7 {"messages":3,"tags":2} 0)");
  // Recording the start leaves the local revision alone, and so does the repeated start below.
  EXPECT_EQ(local_revision(), before);
  EXPECT_TRUE(must(bucket_.is_mirror()));
  EXPECT_EQ(must(bucket_.connection().one<std::int64_t>(
                "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE "
                "'replica_%'")),
            0);
  must(bucket_.start_mirror(hosted("7", 3)));
  EXPECT_EQ(local_revision(), before);
  EXPECT_EQ(must(bucket_.mirror_progress()), (MirrorProgress{0, 3, false, false}));
}

TEST_F(MirrorState, AStartRefusesAnotherReplicaOrAnOlderRevision) {
  must(bucket_.start_mirror(hosted("7")));
  // The refused overviews at revision 9 are ahead of the cursor 7, so their revision cannot be the
  // cause. This one differs in both bucket and epoch, and the error shows that the bucket is
  // checked first.
  auto other_bucket = hosted("9");
  other_bucket.bucket_id = "c";
  other_bucket.epoch = "f";
  auto other_epoch = hosted("9");
  other_epoch.epoch = "f";
  auto old_protocol = hosted("9");
  old_protocol.protocol_version = 2;
  EXPECT_EQ(must_fail(bucket_.start_mirror(other_bucket)).text(), "remote replica bucket changed");
  EXPECT_EQ(must_fail(bucket_.start_mirror(other_epoch)).text(), "remote replica epoch changed");
  EXPECT_EQ(must_fail(bucket_.start_mirror(hosted("6"))).text(),
            "remote replica revision is behind the local cursor");
  EXPECT_EQ(must_fail(bucket_.start_mirror(old_protocol)).text(),
            "remote replica protocol 2 is unsupported");
  EXPECT_EQ(must_fail(bucket_.start_mirror(hosted("x"))).text(),
            "revision must be a non-negative decimal string");
  // None of the refused starts has touched the row.
  EXPECT_EQ(row(), R"(b e runtime - 7 {"messages":0,"tags":2} 0)");
}

TEST_F(MirrorState, OnlyAFinishedCopyAtTheHostedRevisionIsCaughtUp) {
  must(bucket_.start_mirror(hosted("7")));
  // The revisions match here, but the snapshot still stands at runtime. After finish_snapshot the
  // reverse holds: the copy is complete, but 8 is not the cursor 7.
  must(bucket_.finish_mirror(hosted("7")));
  EXPECT_FALSE(must(bucket_.mirror_progress())->caught_up);
  finish_snapshot();
  must(bucket_.finish_mirror(hosted("8")));
  EXPECT_FALSE(must(bucket_.mirror_progress())->caught_up);

  // The local revision moves by one each time caught_up flips and stays put otherwise. The finish
  // at 7 sets it (+1), and repeating the finish or start adds nothing.
  auto before = std::stoll(local_revision());
  must(bucket_.finish_mirror(hosted("7", 5)));
  EXPECT_EQ(must(bucket_.mirror_progress()), (MirrorProgress{0, 5, true, true}));
  must(bucket_.finish_mirror(hosted("7", 5)));
  must(bucket_.start_mirror(hosted("7", 5)));
  EXPECT_EQ(std::stoll(local_revision()), before + 1);

  // A start at 8 clears caught_up (+2), so marking the copy behind again is free. The cursor is
  // still 7, so the next finish at 7 sets the flag (+3) and the last mark clears it (+4).
  must(bucket_.start_mirror(hosted("8", 5)));
  EXPECT_FALSE(must(bucket_.mirror_progress())->caught_up);
  EXPECT_EQ(std::stoll(local_revision()), before + 2);
  must(bucket_.mark_mirror_behind());
  EXPECT_EQ(std::stoll(local_revision()), before + 2);
  must(bucket_.finish_mirror(hosted("7", 5)));
  must(bucket_.mark_mirror_behind());
  EXPECT_FALSE(must(bucket_.mirror_progress())->caught_up);
  EXPECT_EQ(std::stoll(local_revision()), before + 4);
}

}  // namespace
}  // namespace zarno::server::bucket::mirror
