/*
 * Checks the rules that the database schema itself enforces, whichever code writes to it. The
 * tests run mostly raw SQL on the bucket's connection, so that constraints, cascades and triggers
 * have to do the work. They cover running the schema batches again, the rows and index entries
 * that go with a deleted message or account, refused inserts, full-text upkeep and the running
 * counts of view members.
 */
#include "server/src/bucket/schema.hpp"

#include <algorithm>
#include <cctype>

#include <gtest/gtest.h>

#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using testing::BucketFile;
using testing::received;
using testing::texts;

class Schema : public ::testing::Test {
 protected:
  std::int64_t count(std::string_view sql) { return must(db_.one<std::int64_t>(sql)); }

  BucketFile file_;
  Bucket bucket_ = file_.open();
  sqlite::Connection& db_ = bucket_.connection();
};

TEST_F(Schema, EveryBatchRunsAgainOnACompleteFileWithoutChange) {
  // The snapshot joins each object's name with its SQL. SQLite stores null SQL for automatic
  // indexes, and joining with null gives null, hence the ifnull.
  auto objects = texts(bucket_, "SELECT name || ifnull(sql, '') FROM sqlite_master ORDER BY 1");
  for (auto batch : {bucket::main_schema(), bucket::second_schema(), bucket::fulltext_schema(),
                     bucket::membership_schema()}) {
    must(db_.run_script(batch));
  }
  // The answer is false because the opened file already has its seed.
  EXPECT_FALSE(must(bucket::insert_replica_seed(db_)));
  EXPECT_EQ(texts(bucket_, "SELECT name || ifnull(sql, '') FROM sqlite_master ORDER BY 1"),
            objects);
}

TEST_F(Schema, DeletingAMessageTakesItsRowsAndIndexEntriesWithIt) {
  auto message = received("m1", "a@x", "t", 1, "lighthouse");
  message.provider_ref = provider::Jmap{"e1"};
  message.attachments = {{"2", "chart.png", "image/png", 1, "attachment", {}}};
  must(bucket_.upsert_pulled(message));
  // Only messages is deleted from directly; the other tables and both full-text indexes must
  // follow by themselves.
  must(db_.run("DELETE FROM messages"));
  for (std::string_view table : {"provider_ref", "tags", "attachments"}) {
    EXPECT_EQ(count(std::format("SELECT count(*) FROM {}", table)), 0) << table;
  }
  EXPECT_EQ(count("SELECT count(*) FROM messages_fts WHERE messages_fts MATCH 'lighthouse'"), 0);
  EXPECT_EQ(count("SELECT count(*) FROM attachments_fts WHERE attachments_fts MATCH 'chart'"), 0);
}

TEST_F(Schema, ConstraintsRefuseWhatTheFormatForbids) {
  // The valid rows come first so that each insert below can fail on its own rule: 'a' already has
  // a default identity, and its address 'Me@x' is there to clash with 'ME@X'.
  must(db_.run_script(
      "INSERT INTO messages(message_id, account, raw_size) VALUES ('m1', 'a', 1);"
      "INSERT INTO accounts(name, provider, email) VALUES ('a', 'imap', 'a@x');"
      "INSERT INTO identities(account, email, is_default) VALUES ('a', 'Me@x', 1);"));
  // Among the refused rows, an imap reference carries an email_id and a jmap one a uid, so fields
  // of the two kinds cannot mix. 'ME@X' is not a default, which leaves the address, compared
  // without regard to case, as the reason. The tag names a message that does not exist.
  for (std::string_view refused : {
           "INSERT INTO provider_ref(message_id, kind, mailbox, uid, uid_validity, email_id) "
           "VALUES ('m1', 'imap', 'INBOX', 1, 1, 'e')",
           "INSERT INTO provider_ref(message_id, kind, uid, email_id) VALUES ('m1', 'jmap', 1, "
           "'e')",
           "INSERT INTO identities(account, email, is_default) VALUES ('a', 'other@x', 1)",
           "INSERT INTO identities(account, email, is_default) VALUES ('a', 'ME@X', 0)",
           "INSERT INTO tags(message_id, tag) VALUES ('nobody', 'x')",
           "INSERT INTO thread_state(thread, state, cancel, set_at) VALUES ('t', 'later', 'x', '')",
       }) {
    EXPECT_FALSE(db_.run(refused).has_value()) << refused;
  }
  must(db_.run("DELETE FROM accounts"));
  EXPECT_EQ(count("SELECT count(*) FROM identities"), 0);
}

TEST_F(Schema, TheFullTextIndexFollowsOnlyTheColumnsItHolds) {
  must(bucket_.upsert_pulled(received("m1", "a@x", "t", 1, "body")));
  auto matches = [&](std::string_view word) {
    return must(db_.one<std::int64_t>(
        "SELECT count(*) FROM messages_fts WHERE messages_fts MATCH ?1", word));
  };
  // The subject is indexed and the date is not, yet one statement changes both: the new word must
  // match once, and the old entry must be gone.
  must(db_.run("UPDATE messages SET subject = 'zeppelin', date = 5"));
  EXPECT_EQ(matches("zeppelin"), 1);
  EXPECT_EQ(matches("about"), 0);
}

TEST_F(Schema, CountsStartFromWhatTheFirstChangeSays) {
  must(
      db_.run("INSERT INTO view_members(view, message_id, date, thread, attachments) "
              "VALUES ('v', 'm', 1, 't', 2)"));
  // With the counts row removed, deleting the member finds nothing to subtract from. The trigger
  // then starts a row from the change itself, one message and two attachments fewer, giving -1 and
  // -2 instead of skipping the change.
  must(db_.run("DELETE FROM view_counts"));
  must(db_.run("DELETE FROM view_members"));
  EXPECT_EQ(texts(bucket_, "SELECT messages || ' ' || attachments FROM view_counts"),
            std::vector<std::string>{"-1 -2"});
}

}  // namespace
}  // namespace zarno::server
