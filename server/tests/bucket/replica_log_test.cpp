/*
 * Exercises the log of changes that replicas read: which writes enter it, how revisions are
 * numbered, and when it is off. The fixture opens a bucket on its own file, writes through the
 * bucket or straight through its connection, then compares replica_changes with the revision
 * counter. Because raw SQL on that connection is logged too, the tests can check the triggers
 * without the bucket's own methods. The last two tests need no fixture: one parses revision text,
 * the other reads the state from an empty database.
 */
#include "server/src/bucket/replica_log.hpp"

#include <gtest/gtest.h>

#include "server/src/bucket/replica_error.hpp"
#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using testing::BucketFile;
using testing::received;
using testing::texts;

class ReplicaLog : public ::testing::Test {
 protected:
  // Each entry reads "collection key revision deleted", for example "drafts ["d1"] 1 0", in
  // revision order, so a test can compare order and numbers at once.
  std::vector<std::string> log() {
    return texts(bucket_,
                 "SELECT collection || ' ' || key || ' ' || revision || ' ' || deleted "
                 "FROM replica_changes ORDER BY revision");
  }
  std::int64_t revision() { return must(bucket_.replica_revision()); }

  // Declaration order matters: the bucket is opened from file_, and db_ refers to the connection
  // that bucket_ provides.
  BucketFile file_;
  Bucket bucket_ = file_.open();
  sqlite::Connection& db_ = bucket_.connection();
};

TEST_F(ReplicaLog, OnlyWatchedColumnsMoveTheRevision) {
  must(bucket_.upsert_pulled(received("m1", "a@x", "t", 1)));
  auto before = revision();
  must(db_.run("UPDATE messages SET thread = 'x', body_available = 0"));
  EXPECT_EQ(revision(), before);
  must(db_.run("UPDATE messages SET subject = 'new'"));
  EXPECT_EQ(revision(), before + 1);
  // The log holds one row for the message, moved to the new revision; the earlier entry for the
  // same key is not kept beside it.
  EXPECT_EQ(texts(bucket_,
                  "SELECT CAST(revision AS TEXT) FROM replica_changes WHERE "
                  "collection = 'messages'"),
            std::vector<std::string>{std::to_string(before + 1)});
}

TEST_F(ReplicaLog, AChangedKeyLeavesATombstoneBeforeTheLiveRow) {
  must(
      db_.run_script("INSERT INTO accounts(name, provider, email) VALUES ('a', 'imap', 'a@x');"
                     "INSERT INTO identities(account, email, is_default) VALUES ('a', 'a@x', 1);"
                     "INSERT INTO settings(id, prefs) VALUES (1, '{}');"));
  auto base = revision();
  // One statement takes three revisions: base + 1 for the identity that the foreign key updates,
  // base + 2 for the tombstone of "a", base + 3 for the live "b". A reader going in revision order
  // thus drops the old key before it meets the new one.
  must(db_.run("UPDATE accounts SET name = 'b'"));  // The identity follows by its foreign key.
  auto entries = log();
  EXPECT_EQ(entries[entries.size() - 3], std::format("identities [\"1\"] {} 0", base + 1));
  EXPECT_EQ(entries[entries.size() - 2], std::format("accounts [\"a\"] {} 1", base + 2));
  EXPECT_EQ(entries.back(), std::format("accounts [\"b\"] {} 0", base + 3));
  // An integer id stays a bare number in the JSON key, [1], while the identity above has its id
  // quoted, ["1"].
  EXPECT_EQ(texts(bucket_, "SELECT key FROM replica_changes WHERE collection = 'settings'"),
            std::vector<std::string>{"[1]"});
}

TEST_F(ReplicaLog, DeletingAMessageRecordsItsTagsAndKeysStayOneRowEach) {
  must(bucket_.upsert_pulled(received("m1", "a@x", "t", 1)));
  must(db_.run("DELETE FROM messages"));
  EXPECT_EQ(texts(bucket_,
                  "SELECT DISTINCT collection FROM replica_changes WHERE deleted = 1 "
                  "ORDER BY 1"),
            (std::vector<std::string>{"messages", "tags"}));
  // Storing the message again turns its tombstone back into a live entry: the query finds a single
  // row with deleted = 0, not a 1 and a 0.
  must(bucket_.upsert_pulled(received("m1", "a@x", "t", 1)));
  EXPECT_EQ(texts(bucket_,
                  "SELECT CAST(deleted AS TEXT) FROM replica_changes "
                  "WHERE collection = 'messages'"),
            std::vector<std::string>{"0"});
}

TEST_F(ReplicaLog, SeedingNumbersEachTableInRowOrder) {
  // The inserts are logged as they run, so the script ends by emptying the log and setting the
  // revision to 0; what follows then comes from the seeding alone.
  must(db_.run_script(
      "INSERT INTO drafts(id, from_addr, to_addr, subject, body_html, created_at, updated_at) "
      "VALUES ('d1', 'a', 'b', 's', '', '', ''), ('d2', 'a', 'b', 's', '', '', '');"
      "INSERT INTO rules(id, position, name, q, actions, enabled) VALUES "
      "('r1', 0, 'a', 'q', '[]', 1), ('r2', 1, 'b', 'q', '[]', 1), ('r3', 2, 'c', 'q', '[]', 1);"
      "DELETE FROM replica_changes; UPDATE replica_state SET revision = 0;"));
  // Numbering runs on from one table to the next: two drafts take 1 and 2, three rules take 3 to
  // 5, and the counter stops at the last number given.
  must(bucket::seed_replica(db_));
  EXPECT_EQ(log(), (std::vector<std::string>{"drafts [\"d1\"] 1 0", "drafts [\"d2\"] 2 0",
                                             "rules [\"r1\"] 3 0", "rules [\"r2\"] 4 0",
                                             "rules [\"r3\"] 5 0"}));
  EXPECT_EQ(revision(), 5);
}

TEST_F(ReplicaLog, AMirrorGetsNoTriggersAndTurningTheLogOffEmptiesIt) {
  must(bucket_.upsert_pulled(received("m1", "a@x", "t", 1)));
  must(bucket_.disable_replica_log());
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(
      texts(bucket_, "SELECT name FROM sqlite_master WHERE name GLOB 'replica_*_a?'").empty());
  // A row in mirror_state marks the bucket as a mirror, and installing the triggers must then
  // succeed without creating one.
  must(
      db_.run("INSERT INTO mirror_state(id, bucket_id, epoch, change_cursor, totals, caught_up) "
              "VALUES (1, 'b', 'e', 0, '{}', 0)"));
  must(bucket::install_replica_triggers(db_));
  EXPECT_TRUE(
      texts(bucket_, "SELECT name FROM sqlite_master WHERE name GLOB 'replica_*_a?'").empty());
  // Turning the log off again, with no triggers left to drop, must still succeed.
  must(bucket_.disable_replica_log());
}

TEST_F(ReplicaLog, AProviderFlagYieldsToALaterLocalChangeOrAPendingWrite) {
  must(bucket_.upsert_pulled(received("m1", "a@x", "t", 1)));
  // Taken after the message is stored, so its own arrival does not count as a later change.
  auto since = revision();
  EXPECT_FALSE(must(bucket::changed_since(db_, bucket::kSeenProbe, "m1", since)));
  must(bucket_.mark_seen("m1"));
  EXPECT_TRUE(must(bucket::changed_since(db_, bucket::kSeenProbe, "m1", since)));
  // Each probe looks at its own flag: marking the message seen leaves the pinned probe false for
  // the same revision.
  EXPECT_FALSE(must(bucket::changed_since(db_, bucket::kPinnedProbe, "m1", since)));
  // A queued write is enough by itself: the message's pin is not touched here, yet the probe now
  // answers true.
  must(
      db_.run("INSERT INTO provider_writes(account, message_id, kind, provider_ref) "
              "VALUES ('a', 'm1', 'unpin', 'r')"));
  EXPECT_TRUE(must(bucket::changed_since(db_, bucket::kPinnedProbe, "m1", since)));
}

}  // namespace
}  // namespace zarno::server

namespace zarno::server::bucket::replica {
namespace {

TEST(ReplicaRevision, ReadsNonNegativeDecimalsOnly) {
  for (auto [text, value] : {std::pair{"0", 0}, {"+42", 42}, {"-0", 0}}) {
    EXPECT_EQ(revision(text), value) << text;
  }
  // The last text is 2^63, one more than a signed 64-bit integer holds; it must be refused, not
  // wrapped or clamped.
  for (std::string_view text : {"", "-1", " 1", "1.0", "+", "+-1", "9223372036854775808"}) {
    auto refused = revision(text);
    ASSERT_FALSE(refused.has_value()) << text;
    EXPECT_EQ(refused.error(),
              ReplicaError::bad_request("malformed_cursor",
                                        "revision must be a non-negative decimal string"));
    EXPECT_EQ(refused.error().status(), 400);
  }
}

TEST(ReplicaRevision, AStoreFailureIsAnInternalErrorWithItsText) {
  // A new in-memory database has no tables, so reading the state fails in SQLite, whose message
  // must come through unchanged.
  auto db = must(sqlite::Connection::open(":memory:"));
  auto failed = state(db);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, "internal_error");
  EXPECT_EQ(failed.error().status(), 500);
  EXPECT_EQ(failed.error().message, "no such table: replica_state");
}

}  // namespace
}  // namespace zarno::server::bucket::replica
