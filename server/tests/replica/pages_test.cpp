/*
 * Checks how a replica is read page by page: snapshots list the live rows of one collection, and
 * change pages walk the log between two revisions. Both return a position in next, which the
 * caller passes back until no more is reported. Both may also bring related rows that the page's
 * own rows depend on. The tests fill a bucket through pulled messages and direct SQL, then compare
 * the pages with the stored rows, the log or the expected error for a bad request.
 */
#include "server/src/bucket/replica/pages.hpp"

#include <gtest/gtest.h>

#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::bucket::replica {
namespace {

using testing::arriving;
using testing::run_sql;

// Gives each test its own empty bucket. files_ must come before bucket_, which is opened from it.
class ReplicaPages : public ::testing::Test {
 protected:
  // Every key of the collection, walked page by page.
  std::vector<std::string> walk(std::string_view collection, std::size_t limit) {
    std::vector<std::string> keys;
    std::optional<std::string> after;
    // The first request has no cursor, and the loop ends when a page returns none, so a cursor
    // that never ran out would hang the test.
    do {
      auto page = must(bucket_.replica_snapshot(collection, after, limit));
      EXPECT_LE(page.rows.size(), limit);
      for (const auto& row : page.rows) keys.push_back(row.key);
      after = page.next;
    } while (after);
    return keys;
  }
  // Both helpers ask the bucket on each call, so a value taken before a write is out of date after
  // it.
  std::string epoch() { return must(bucket_.replica_state()).epoch; }
  std::string revision() { return must(bucket_.replica_state()).revision; }

  testing::ReplicaFiles files_;
  Bucket bucket_ = files_.open();
};

// Counts list all 19 collections even when they are zero. The tags page leaves related unset,
// which differs from the messages page in the next test, where it is set.
TEST_F(ReplicaPages, AnEmptyBucketHasRevisionZeroAndNothingLive) {
  auto overview = must(bucket_.replica_overview());
  EXPECT_EQ(overview.revision, "0");
  EXPECT_EQ(overview.protocol_version, 1u);
  EXPECT_EQ(overview.counts.size(), 19u);
  for (const auto& [name, count] : overview.counts) EXPECT_EQ(count, 0) << name;
  auto page = must(bucket_.replica_snapshot("tags", std::nullopt, 10));
  EXPECT_TRUE(page.rows.empty());
  EXPECT_FALSE(page.next);
  EXPECT_FALSE(page.related);
}

TEST_F(ReplicaPages, MessagesComeNewestFirstWithDatelessOnesLastAcrossPages) {
  must(bucket_.upsert_pulled(arriving("b", "x@x", "t", 5)));
  must(bucket_.upsert_pulled(arriving("a", "x@x", "t", 5)));
  must(bucket_.upsert_pulled(arriving("c", "x@x", "t", 9)));
  must(bucket_.upsert_pulled(arriving("e", "x@x", "t", std::nullopt)));
  must(bucket_.upsert_pulled(arriving("d", "x@x", "t", std::nullopt)));
  auto expected =
      std::vector<std::string>{R"(["c"])", R"(["a"])", R"(["b"])", R"(["d"])", R"(["e"])"};
  // Messages a and b share date 5 and fall back to id order, as do the dateless d and e. Limit 2
  // gives c,a then b,d then e, so one page crosses from dated to dateless rows; limit 4 cuts
  // between the two dateless ones.
  for (std::size_t limit : {1, 2, 4, 5, 500}) {
    SCOPED_TRACE(limit);
    EXPECT_EQ(walk("messages", limit), expected);
  }
  // Exactly five rows at limit 5 give no cursor, so a full last page is not followed by an empty
  // one.
  auto first = must(bucket_.replica_snapshot("messages", std::nullopt, 5));
  EXPECT_FALSE(first.next);
  ASSERT_TRUE(first.related);
  EXPECT_FALSE(first.related->empty());
}

TEST_F(ReplicaPages, NaturalKeysPageInElementOrderAndCountsFollowDeletions) {
  must(bucket_.upsert_pulled(arriving("m1", "x@x", "t", 5)));
  must(bucket_.upsert_pulled(arriving("m2", "x@x", "t", 5)));
  // Walking in threes must give the same keys as one large page, which shows that no tag is lost
  // or repeated at a page boundary.
  auto tags = walk("tags", 3);
  EXPECT_EQ(tags, walk("tags", 500));
  EXPECT_TRUE(std::ranges::is_sorted(tags));
  auto before = must(bucket_.replica_overview()).counts.at("tags");
  EXPECT_EQ(before, static_cast<std::int64_t>(tags.size()));
  // The row is removed by plain SQL, and both the count and the walk must drop by one.
  run_sql(bucket_, "DELETE FROM tags WHERE message_id = 'm1' AND tag = 'folder:INBOX'");
  EXPECT_EQ(must(bucket_.replica_overview()).counts.at("tags"), before - 1);
  EXPECT_EQ(walk("tags", 2).size(), tags.size() - 1);
}

TEST_F(ReplicaPages, SnapshotRequestsAreCheckedInOrder) {
  // The limit of 0 is also invalid, so this error shows that the name is checked first.
  auto unknown = must_fail(bucket_.replica_snapshot("mails", std::nullopt, 0));
  EXPECT_EQ(unknown.code, "unknown_collection");
  for (std::size_t limit : {0, 501}) {
    auto error = must_fail(bucket_.replica_snapshot("tags", std::nullopt, limit));
    EXPECT_EQ(error.code, "invalid_limit");
    EXPECT_EQ(error.message, "limit must be between 1 and 500");
  }
  must(bucket_.upsert_pulled(arriving("m1", "x@x", "t", 5)));
  run_sql(bucket_, "DELETE FROM tags");
  // Forges a live index entry for a seen row that does not exist, and the bucket's revision is
  // then raised to match it. The snapshot must fail and name the key instead of silently leaving
  // the row out.
  run_sql(bucket_,
          "INSERT INTO replica_changes(collection, key, revision, deleted) "
          "VALUES ('seen', '[\"m1\"]', 1000, 0)");
  run_sql(bucket_, "UPDATE replica_state SET revision = 1000");
  auto broken = must_fail(bucket_.replica_snapshot("seen", std::nullopt, 5));
  EXPECT_EQ(broken.code, "internal_error");
  EXPECT_EQ(broken.message, R"(live seen index row ["m1"] has no public row)");
}

TEST_F(ReplicaPages, ACursorMustBelongToThisReplicaAndCollection) {
  for (int i = 0; i < 3; ++i) {
    must(bucket_.upsert_pulled(arriving(std::format("m{}", i), "x@x", "t", i)));
  }
  // One row per page leaves more tags to read, so the cursor is present and can be dereferenced.
  auto next = *must(bucket_.replica_snapshot("tags", std::nullopt, 1)).next;
  auto cursor = must(json::parse(next)).as_object();
  // Changes one member in a copy of a valid cursor, so each case differs from an accepted cursor
  // in a single point.
  auto with = [&](std::string_view member, json::Value value) {
    auto changed = cursor;
    changed[member] = std::move(value);
    return json::write(json::Value(changed));
  };
  auto future = std::to_string(std::stoll(revision()) + 1);
  struct Case {
    std::string collection;
    std::string text;
    std::string_view code;
    std::string_view message;
  };
  // A cursor is tied to its protocol, epoch and collection, and may not be ahead of the bucket.
  // Its last key must have the collection's shape: a one-element array fails for tags, whose keys
  // have two. Unknown members are refused too.
  const Case cases[]{
      {"tags", with("protocol_version", 2), "protocol_mismatch",
       "snapshot cursor protocol is unsupported"},
      {"tags", with("epoch", "0"), "epoch_changed", "replica epoch changed"},
      {"rules", next, "malformed_cursor", "snapshot cursor belongs to another collection"},
      {"tags", with("revision", json::Value(future)), "future_cursor",
       "snapshot cursor is ahead of the bucket"},
      {"tags", with("revision", "1a"), "malformed_cursor",
       "revision must be a non-negative decimal string"},
      {"tags", with("last", json::Array{"m1"}), "malformed_cursor",
       "snapshot cursor key is malformed"},
      {"tags", with("extra", 1), "malformed_cursor", "snapshot cursor is malformed"},
      {"messages", with("collection", "messages"), "malformed_cursor",
       "message cursor must contain date and message_id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto error = must_fail(bucket_.replica_snapshot(c.collection, c.text, 1));
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message, c.message);
  }
  // Spacing on input is accepted, and so is a cursor of an older revision.
  auto spaced = must(json::parse(with("revision", "0")));
  EXPECT_TRUE(bucket_.replica_snapshot("tags", json::write_pretty(spaced), 1).has_value());
  auto messages = with("collection", "messages");
  auto dateless = must(json::parse(messages)).as_object();
  // A message position is a date and an id. The date may be null, for rows in the dateless tail,
  // or negative, but not a fraction.
  dateless["last"] = json::Array{nullptr, "m0"};
  EXPECT_TRUE(bucket_.replica_snapshot("messages", json::write(json::Value(dateless)), 1));
  dateless["last"] = json::Array{-4, "m0"};
  EXPECT_TRUE(bucket_.replica_snapshot("messages", json::write(json::Value(dateless)), 1));
  dateless["last"] = json::Array{1.5, "m0"};
  EXPECT_FALSE(bucket_.replica_snapshot("messages", json::write(json::Value(dateless)), 1));
}

TEST_F(ReplicaPages, ChangePagesWalkTheWindowWithoutSkippingOrRepeating) {
  for (int i = 0; i < 4; ++i) {
    must(bucket_.upsert_pulled(arriving(std::format("m{}", i), "x@x", "t", i)));
  }
  // Inserting and then deleting the row puts a deleted key in the window, so that changes without
  // a value are covered as well.
  run_sql(bucket_, "DELETE FROM seen; INSERT INTO seen VALUES ('m1'); DELETE FROM seen");
  // The end of the window is fixed before the loop and must come back unchanged on each page.
  auto through = revision();
  std::vector<std::string> revisions;
  std::string after = "0";
  bool more = true;
  while (more) {
    auto page = must(bucket_.replica_changes(epoch(), after, through, 3));
    EXPECT_EQ(page.through, through);
    for (const auto& change : page.changes) {
      revisions.push_back(change.revision);
      // A live change carries its row and a deletion carries none.
      EXPECT_EQ(change.value.has_value(), !change.deleted);
    }
    after = page.next;
    more = page.has_more;
  }
  EXPECT_EQ(after, through);
  std::vector<std::string> logged;
  // Sorting uses the numeric column, not the text: as text, "10" would come before "9".
  for (auto& text : must(bucket_.connection().query<std::string>(
           "SELECT CAST(revision AS TEXT) FROM replica_changes ORDER BY revision"))) {
    logged.push_back(text);
  }
  EXPECT_EQ(revisions, logged);
  // Asking from the end gives an empty page whose next stays where it was, so the same position
  // can be used to ask again later.
  auto last = must(bucket_.replica_changes(epoch(), through, std::nullopt, 10));
  EXPECT_TRUE(last.changes.empty());
  EXPECT_FALSE(last.has_more);
  EXPECT_EQ(last.next, through);
}

TEST_F(ReplicaPages, ChangeRequestsAreCheckedInOrder) {
  must(bucket_.upsert_pulled(arriving("m1", "x@x", "t", 1)));
  auto now = std::stoll(revision());
  auto ahead = std::to_string(now + 1);
  struct Case {
    std::string epoch, after;
    std::optional<std::string> through;
    std::size_t limit;
    std::string_view code, message;
  };
  // Rows hold several faults at once to pin the order: limit, then number syntax, then epoch, then
  // position. The fourth has after beyond both the bucket and through, and the bucket check wins.
  // The last needs the pull to have logged at least two revisions, or "2" would be ahead of the
  // bucket.
  const Case cases[]{
      {"x", "-1", std::nullopt, 0, "invalid_limit", "limit must be between 1 and 500"},
      {"x", "-1", std::nullopt, 5, "malformed_cursor",
       "revision must be a non-negative decimal string"},
      {"x", "0", std::nullopt, 5, "epoch_changed", "replica epoch changed"},
      {epoch(), ahead, "0", 5, "future_cursor", "revision cursor is ahead of the bucket"},
      {epoch(), "2", "1", 5, "malformed_cursor", "after must not exceed through"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    auto error = must_fail(bucket_.replica_changes(c.epoch, c.after, c.through, c.limit));
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.message, c.message);
  }
  EXPECT_EQ(must_fail(bucket_.replica_changes("x", "0", std::nullopt, 5)).status(), 409);
}

TEST_F(ReplicaPages, AChildChangeBringsItsParentWhenTheParentsEntryComesLater) {
  must(bucket_.upsert_pulled(arriving("m1", "x@x", "t", 1)));
  // Parents and children are written first and the parents updated afterwards, which moves the
  // parents' log entries behind those of their children.
  run_sql(bucket_, R"(
    INSERT INTO drafts(id, from_addr, to_addr, subject, body_html, created_at, updated_at)
      VALUES ('d1', 'a@x', 'b@x', 's', '', 't', 't');
    INSERT INTO draft_attachments(draft_id, id, position, filename, content_type, size)
      VALUES ('d1', 'f', 0, 'f.txt', 'text/plain', 1);
    INSERT INTO accounts(name, provider, email) VALUES ('acc', 'imap', 'a@x');
    INSERT INTO identities(account, email, is_default) VALUES ('acc', 'b@x', 0);
    UPDATE messages SET subject = 'later';
    UPDATE drafts SET subject = 'later';
    UPDATE accounts SET email = 'c@x';
  )");
  // The full window holds the parents' own entries, so nothing has to be added as related.
  auto all = must(bucket_.replica_changes(epoch(), "0", std::nullopt, 500));
  EXPECT_TRUE(all.related.empty());
  // A window that ends before the parents' own entries.
  auto through = must(bucket_.connection().one<std::string>(
      "SELECT CAST(revision AS TEXT) FROM replica_changes WHERE collection = 'identities'"));
  auto page = must(bucket_.replica_changes(epoch(), "0", through, 500));
  std::vector<std::string> parents;
  parents.reserve(page.related.size());
  for (const auto& row : page.related) parents.push_back(row.collection + " " + row.key);
  // The parents come sorted by collection name, and each appears once.
  EXPECT_EQ(parents, (std::vector<std::string>{R"(accounts ["acc"])", R"(drafts ["d1"])",
                                               R"(messages ["m1"])"}));
  // The added parent carries its present subject, written after the window's end, not the one it
  // had at that revision.
  EXPECT_EQ(page.related.back().value.at("subject"), json::Value("later"));
}

}  // namespace
}  // namespace zarno::server::bucket::replica
