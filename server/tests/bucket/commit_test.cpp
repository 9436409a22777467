/*
 * Checks what a commit does besides saving: it brings the view membership up to date, records the
 * key it was built for, and wakes subscribers. The tests damage or change one of these inputs,
 * commit through an ordinary bucket call, then read the tables back. Where the update fails, they
 * check that the write is undone as well.
 */
#include "server/src/bucket/commit.hpp"

#include <gtest/gtest.h>

#include "server/src/bucket/changes.hpp"
#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using testing::BucketFile;
using testing::received;
using testing::texts;

// Relies on the state table having a row, which holds for these tests after their first commit.
std::string built_for(Bucket& bucket) {
  return texts(bucket, "SELECT built_for FROM membership_state").at(0);
}

TEST(Commit, TheFirstCommitBuildsTheMembershipAndKeepsItsKey) {
  BucketFile file;
  auto bucket = file.open();
  must(bucket.upsert_pulled(received("m1", "a@x", "t", 1)));
  // The key is a tag, a space and then the views as JSON, which the tests of stale keys below take
  // apart.
  EXPECT_TRUE(built_for(bucket).starts_with("approved [{\"name\":\"inbox\""));
  EXPECT_EQ(texts(bucket, "SELECT view FROM view_members WHERE view = 'everything'"),
            std::vector<std::string>{"everything"});
  // Messages marked for an update are cleared by the commit that handles them.
  EXPECT_TRUE(texts(bucket, "SELECT message_id FROM dirty_messages").empty());
}

TEST(Commit, AWriteThatMarksNothingStillCommitsAndWakes) {
  BucketFile file;
  auto bucket = file.open();
  must(bucket.upsert_pulled(received("m1", "a@x", "t", 1)));
  auto notifier = subscribe_bucket_changes(file.path());
  // Taken before the write, so that the wake it causes is seen.
  auto wait = notifier->waiter();
  const std::vector<FolderEntry> folders{{"INBOX", "inbox"}};
  must(bucket.replace_folders("a", folders));
  EXPECT_TRUE(wait.woken());
  auto other = file.open();  // A woken reader on a new connection sees the write.
  EXPECT_EQ(texts(other, "SELECT name FROM folders"), std::vector<std::string>{"INBOX"});
}

TEST(Commit, AKeyOfAnotherTagOrDamagedJsonLeadsToAFullRebuild) {
  // The first key has another tag before valid JSON, the second has the right tag before JSON that
  // is cut off.
  for (std::string_view stale : {"other []", "approved [{"}) {
    BucketFile file;
    auto bucket = file.open();
    must(bucket.upsert_pulled(received("m1", "a@x", "t", 1)));
    auto key = built_for(bucket);
    // Run straight on the connection, so that no bucket commit repairs the damage before
    // `mark_seen` does.
    must(bucket.connection().run("UPDATE membership_state SET built_for = ?1", stale));
    must(bucket.connection().run("DELETE FROM view_members"));
    must(bucket.mark_seen("m1"));
    EXPECT_EQ(built_for(bucket), key);
    EXPECT_EQ(testing::membership_rows(bucket), testing::rebuilt_membership_rows(bucket));
  }
}

TEST(Commit, AChangedViewSetIsUpdatedFromTheStoredKey) {
  BucketFile file;
  auto bucket = file.open();
  must(bucket.upsert_pulled(received("m1", "a@x", "t", 1)));
  auto workflow = must(bucket.active_workflow());
  // The message was stored before this view existed, so the commit of the workflow itself has to
  // find it.
  workflow.views.push_back({.name = "mine", .label = "Mine", .icon = "star", .q = "from:a@x"});
  must(bucket.set_workflow_document("focused", json::write(workflow)));
  EXPECT_NE(built_for(bucket).find("\"mine\""), std::string::npos);
  EXPECT_EQ(texts(bucket, "SELECT message_id FROM view_members WHERE view = 'mine'"),
            std::vector<std::string>{"m1"});
}

TEST(Commit, AFailingMembershipStatementRollsBackTheWriteAndWakesNobody) {
  BucketFile file;
  auto bucket = file.open();
  must(bucket.upsert_pulled(received("m1", "a@x", "t", 1)));
  auto workflow = must(bucket.active_workflow());
  // The unclosed parenthesis makes the membership update fail after the view set has changed.
  workflow.views.push_back({.name = "broken", .label = "B", .icon = "x", .q = "(unclosed"});
  // Subscribed after the first message was stored, so a wake could come only from the failing
  // write.
  auto notifier = subscribe_bucket_changes(file.path());
  auto wait = notifier->waiter();
  must_fail(bucket.set_workflow_document("focused", json::write(workflow)));
  EXPECT_FALSE(wait.woken());
  // The workflow document was part of the same write and is gone with it.
  EXPECT_TRUE(texts(bucket, "SELECT name FROM workflows").empty());
  EXPECT_FALSE(bucket.connection().in_transaction());
}

// The membership update runs with a larger page cache; the connection has its own size back
// after the commit, and after a statement of the update fails.
TEST(Commit, TheMembershipUpdateGivesThePageCacheItsSizeBack) {
  BucketFile file;
  auto bucket = file.open();
  auto cache_size = [&] {
    return must(bucket.connection().one<std::int64_t>("PRAGMA cache_size"));
  };
  const auto before = cache_size();
  must(bucket.upsert_pulled(received("m1", "a@x", "t", 1)));
  EXPECT_EQ(cache_size(), before);
  // Takes away a table the update needs, so that the next commit fails within the update.
  must(bucket.connection().run_script("DROP TABLE recompute_threads;"));
  must_fail(bucket.mark_seen("m1"));
  EXPECT_EQ(cache_size(), before);
  EXPECT_FALSE(bucket.connection().in_transaction());
}

TEST(Commit, AStatementWithTheWrongNumberOfParametersStopsTheList) {
  BucketFile file;
  auto bucket = file.open();
  auto& db = bucket.connection();
  // The second statement has one placeholder and two values. It fails before "b" is stored, and
  // "c" is never tried.
  std::vector<model::SqlQuery> queries{
      {"INSERT INTO seen(message_id) VALUES (?)", {"a"}},
      {"INSERT INTO seen(message_id) VALUES (?)", {"b", "extra"}},
      {"INSERT INTO seen(message_id) VALUES (?)", {"c"}},
  };
  must_fail(bucket::execute_queries(db, queries));
  // "a" stays because no transaction was opened here: `execute_queries` does not undo earlier
  // statements, so a caller that needs all or nothing must hold a write.
  EXPECT_EQ(texts(bucket, "SELECT message_id FROM seen"), std::vector<std::string>{"a"});
  EXPECT_TRUE(texts(bucket, "SELECT name FROM workflows").empty());
  EXPECT_EQ(must(bucket::active_workflow(db)).name, "focused");
}

}  // namespace
}  // namespace zarno::server
