/*
 * Strips a freshly made bucket file down to the shape of an older schema version, then opens it
 * and checks that it comes out at version 20 with its data carried over. The stripping goes
 * through a raw sqlite connection, while opening the bucket is what runs the migration, so a test
 * has to finish its raw edits before it opens the file. Other tests cover views that change their
 * names, a migration that fails, several threads opening one old file, and a reset that keeps the
 * bucket's id but gives it a new epoch.
 */
#include <thread>

#include <gtest/gtest.h>

#include "server/src/bucket/changes.hpp"
#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using testing::BucketFile;
using testing::texts;

// Gives a current bucket file the shape that the store wrote at `version`.
void make_older(const BucketFile& file, int version, std::string_view focused = "") {
  {
    // The block ends this bucket before the raw connection below changes the schema. The one
    // message gives a later migration a row to carry over and to build its derived tables from.
    auto bucket = file.open();
    must(bucket.upsert_pulled(testing::received("m1", "a@x", "t", 1)));
  }
  auto db = must(sqlite::Connection::open(file.path()));
  // The blocks run from the newest change back to the oldest, and a block with `<=` also runs for
  // every lower version, so version 17 goes through those for 19, 18 and 17. The order matters for
  // `messages_by_id`: this block creates it, and the one for 17 drops it again, so only 18 and 19
  // are left with it.
  if (version <= 19) {
    must(db.run_script(
        "DROP TRIGGER message_conversations_ai; DROP TRIGGER message_conversations_au;"
        "DROP TRIGGER message_conversations_ad;"
        "DROP TABLE message_conversations; DROP TABLE conversation_keys;"
        "CREATE INDEX messages_by_id ON messages(id, thread, date, message_id);"));
  }
  // The seeded row, at revision 7 and with its key written as the JSON array `["t1"]`, lets the
  // test see that a record outlives the change of table.
  if (version <= 18) {
    must(db.run_script(
        "DROP TABLE mirror_records;"
        "CREATE TABLE mirror_records (collection TEXT NOT NULL, key TEXT NOT NULL,"
        " revision INTEGER NOT NULL, deleted INTEGER NOT NULL CHECK (deleted IN (0, 1)),"
        " PRIMARY KEY (collection, key));"
        "INSERT INTO mirror_records VALUES ('note', '[\"t1\"]', 7, 0);"));
  }
  if (version <= 17) must(db.run_script("DROP INDEX messages_by_id;"));
  if (version <= 16) {
    must(db.run_script(
        "DROP TABLE pending_sends; ALTER TABLE accepted_actions DROP COLUMN fingerprint;"));
  }
  if (version <= 15) {
    must(
        db.run_script("DROP TABLE problems; DROP TABLE provider_writes; DROP TABLE push_devices;"
                      "CREATE TABLE push_devices (token TEXT PRIMARY KEY);"));
  }
  if (version <= 12) {
    must(
        db.run_script("DROP TABLE view_members; DROP TABLE view_threads; DROP TABLE view_counts;"
                      "CREATE TABLE view_members (view TEXT, message_id TEXT);"
                      "CREATE TABLE view_senders (view TEXT, sender TEXT);"
                      "CREATE TABLE recompute_senders (view TEXT, sender TEXT);"));
  }
  // The trigger has to go first, because SQLite refuses to drop a column that a trigger still
  // names.
  if (version <= 9) {
    must(db.run_script(
        "DROP TRIGGER replica_drafts_au;"
        "ALTER TABLE drafts DROP COLUMN cc_addr; ALTER TABLE drafts DROP COLUMN bcc_addr;"));
  }
  // An exact comparison is enough, as 8 is the lowest version that a test here passes.
  if (version == 8) must(db.run_script("ALTER TABLE drafts DROP COLUMN body_text;"));
  // The text is stored as given and not parsed, so a caller can also plant a workflow that cannot
  // be read. With empty text no row is added.
  if (!focused.empty()) {
    must(db.run("INSERT INTO workflows(name, document) VALUES ('focused', ?1)", focused));
  }
  must(db.run_script(std::format("PRAGMA user_version = {};", version)));
}

// Returns the names in the order of the table's columns, so a test can check where a column stands
// as well as that it exists.
std::vector<std::string> columns(Bucket& bucket, std::string_view table) {
  return must(bucket.connection().query<std::string>(
      "SELECT name FROM pragma_table_info(?1) ORDER BY cid", table));
}

TEST(Migration, FilesOfEveryOlderVersionReachTheCurrentShape) {
  // The exact SQL text from a new file is the yardstick, so a migrated table with the same columns
  // but another definition would not pass.
  const auto current_records = [] {
    BucketFile fresh;
    auto bucket = fresh.open();
    return texts(bucket, "SELECT sql FROM sqlite_master WHERE name = 'mirror_records'");
  }();
  // Version 7 is refused on opening and 20 is current, so these are all the versions that have
  // something to migrate.
  for (int version = 8; version <= 19; ++version) {
    SCOPED_TRACE(version);
    BucketFile file;
    make_older(file, version);
    auto built_for = must(must(sqlite::Connection::open(file.path()))
                              .query<std::string>("SELECT built_for FROM membership_state"));

    // The waiter is armed before the open, because it would miss a wake that came earlier.
    auto notifier = subscribe_bucket_changes(file.path());
    auto wait = notifier->waiter();
    auto bucket = file.open();
    EXPECT_EQ(must(bucket.connection().one<std::int64_t>("PRAGMA user_version")), 20);
    // The mirror's records keep their rows in the table of the current shape.
    EXPECT_EQ(texts(bucket, "SELECT sql FROM sqlite_master WHERE name = 'mirror_records'"),
              current_records);
    // `wr` is 1 for a table declared WITHOUT ROWID, which the older table was not.
    EXPECT_EQ(must(bucket.connection().one<std::int64_t>(
                  "SELECT wr FROM pragma_table_list WHERE name = 'mirror_records'")),
              1);
    // Only files up to version 18 were given the seeded record. At 19 the table is still the one
    // from the new file, without that row.
    if (version <= 18) EXPECT_EQ(must(bucket.mirror_version("note", "t1")), "7");
    EXPECT_EQ(columns(bucket, "accepted_actions").back(), "fingerprint");
    EXPECT_EQ(columns(bucket, "pending_sends").size(), 4u);
    EXPECT_EQ(columns(bucket, "push_devices"), (std::vector<std::string>{"token", "platform"}));
    // A search groups its hits by the conversations' keys that the stored message gains, and the
    // index of the messages by row id that it read before goes.
    EXPECT_EQ(
        texts(bucket,
              "SELECT c.id || ' ' || k.conversation || ' ' || c.date || ' ' || c.message_id "
              "FROM message_conversations c JOIN conversation_keys k ON k.key = c.conversation"),
        texts(bucket, "SELECT id || ' t 1 m1' FROM messages"));
    EXPECT_TRUE(
        texts(bucket, "SELECT name FROM sqlite_master WHERE name = 'messages_by_id'").empty());
    const auto found = must(bucket.search_window("hello", model::ListOrder::relevance, "", 0, 5));
    EXPECT_EQ(found.total, 1);
    ASSERT_EQ(found.rows.size(), 1u);
    EXPECT_EQ(found.rows[0].message_id, "m1");
    EXPECT_EQ(columns(bucket, "problems").size(), 6u);
    auto drafts = columns(bucket, "drafts");
    // Columns added to an existing table land at its end, so the tail shows what the migration had
    // to add. Version 8 gains all three columns, version 9 still had `body_text` and gains the two
    // addresses after `updated_at`, and from 10 on nothing was dropped, so the order is that of a
    // new file.
    EXPECT_EQ(std::vector<std::string>(drafts.end() - 3, drafts.end()),
              (version == 8   ? std::vector<std::string>{"body_text", "cc_addr", "bcc_addr"}
               : version == 9 ? std::vector<std::string>{"updated_at", "cc_addr", "bcc_addr"}
                              : std::vector<std::string>{"bcc_addr", "created_at", "updated_at"}));
    EXPECT_EQ(texts(bucket,
                    "SELECT name FROM sqlite_master WHERE name = 'replica_drafts_au' "
                    "AND sql LIKE '%cc_addr%'")
                  .size(),
              1u);
    EXPECT_TRUE(
        texts(bucket, "SELECT name FROM sqlite_master WHERE name = 'view_senders'").empty());
    // Below version 15 the open has to wake the waiters and end with the membership rows that a
    // rebuild gives. From 15 on it wakes nobody, and `built_for` keeps the value read before the
    // open.
    EXPECT_EQ(wait.woken(), version < 15);
    if (version >= 15) {
      EXPECT_EQ(texts(bucket, "SELECT built_for FROM membership_state"), built_for);
    } else {
      EXPECT_EQ(testing::membership_rows(bucket), testing::rebuilt_membership_rows(bucket));
      // Without this check two empty lists would pass as equal.
      EXPECT_FALSE(testing::membership_rows(bucket).empty());
    }
  }
}

TEST(Migration, OlderBuiltInViewNamesMoveAsideAndTakeTheirPresentNames) {
  auto workflow = must(model::workflow_template("focused"));
  workflow.views[1].name = "feed";  // The built-in view once called feed.
  // The user's own view already has the name that `feed` has to take, so it must move aside to
  // `reading-2`. The routes follow their views: a@x goes from `feed` to `reading`, and b@x from
  // `reading` to `reading-2`. If the `feed` routes were renamed first, both rows would say
  // `reading` and could no longer be told apart.
  workflow.views.push_back({.name = "reading", .label = "Mine", .icon = "book", .routable = true});
  BucketFile file;
  make_older(file, 13, json::write(workflow));
  must(must(sqlite::Connection::open(file.path()))
           .run_script(
               "INSERT INTO route(sender, view) VALUES ('a@x', 'feed'), ('b@x', 'reading');"));

  auto bucket = file.open();
  auto migrated = must(bucket.active_workflow());
  EXPECT_EQ(migrated.views[1].name, "reading");
  EXPECT_EQ(migrated.views.back().name, "reading-2");
  EXPECT_EQ(texts(bucket, "SELECT sender || ' ' || view FROM route ORDER BY sender"),
            (std::vector<std::string>{"a@x reading", "b@x reading-2"}));
}

TEST(Migration, AFailingMigrationLeavesTheFileAtItsVersion) {
  BucketFile file;
  // The text is no valid JSON, so the migration fails on the stored workflow after the file has
  // been recognised as version 13.
  make_older(file, 13, "{ not a workflow");
  must_fail(Bucket::open(file.path(), "key"));
  auto db = must(sqlite::Connection::open(file.path()));
  EXPECT_EQ(must(db.one<std::int64_t>("PRAGMA user_version")), 13);
  // Ageing dropped `provider_writes`, so its absence shows that a failed migration leaves none of
  // its new tables behind, just as it leaves the version number alone.
  EXPECT_EQ(must(db.one<std::int64_t>(
                "SELECT count(*) FROM sqlite_master WHERE name = 'provider_writes'")),
            0);
}

TEST(Migration, OpenersRacingOnAnOlderFileAllSucceed) {
  BucketFile file;
  make_older(file, 12);
  std::vector<std::thread> openers;
  openers.reserve(6);
  // The threads add to this count at the same time, so it is atomic. It reaches 6 only if no
  // opener fails on a lock or on a step that another opener has already done.
  std::atomic<int> opened = 0;
  for (int i = 0; i < 6; ++i) {
    openers.emplace_back([&] {
      if (Bucket::open(file.path(), "key")) ++opened;
    });
  }
  for (auto& opener : openers) opener.join();
  EXPECT_EQ(opened, 6);
}

TEST(Reset, EmptiesTheMailAndStartsANewHistory) {
  BucketFile file;
  auto bucket = file.open();
  must(bucket.upsert_pulled(testing::received("m1", "a@x", "t", 1)));
  // Gives the reset something to remove and something to keep: the account and its identity have
  // to go with the message, while the rule stays.
  must(bucket.connection().run_script(
      "INSERT INTO accounts(name, provider, email) VALUES ('a', 'imap', 'a@x');"
      "INSERT INTO identities(account, email, is_default) VALUES ('a', 'a@x', 1);"
      "INSERT INTO rules(id, position, name, q, actions, enabled) VALUES ('r', 0, 'R', 'x', '[]', "
      "1);"));
  auto before = must(bucket.replica_state());
  must(bucket.reset());
  auto after = must(bucket.replica_state());
  EXPECT_EQ(after.bucket_id, before.bucket_id);
  EXPECT_NE(after.epoch, before.epoch);
  for (std::string_view table : {"messages", "tags", "accounts", "identities", "view_members"}) {
    EXPECT_EQ(
        must(bucket.connection().one<std::int64_t>(std::format("SELECT count(*) FROM {}", table))),
        0)
        << table;
  }
  // The rule is all that is left to seed the new history with.
  EXPECT_EQ(after.revision, std::to_string(must(bucket.connection().one<std::int64_t>(
                                "SELECT count(*) FROM replica_changes"))));
  EXPECT_EQ(after.revision, "1");
}

}  // namespace
}  // namespace zarno::server
