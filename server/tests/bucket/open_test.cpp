/*
 * Checks how a bucket file is created, reopened, refused, shared between threads, checkpointed and
 * compacted, and how a change to it reaches its subscribers. The results are mostly read from the
 * file itself: its size, its permissions, its schema rows, or what a second connection sees in it.
 * Two things outlive a bucket object or are shared between several: the connection kept for the
 * next open after a bucket closes, and the notifier that subscribers to one path have in common.
 * Several tests therefore depend on the exact order in which buckets close and waiters are armed.
 */
#include <filesystem>
#include <format>
#include <thread>

#include <gtest/gtest.h>

#include "server/src/bucket/changes.hpp"
#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using testing::BucketFile;

std::int64_t integer(Bucket& bucket, std::string_view sql) {
  return must(bucket.connection().one<std::int64_t>(sql));
}

// Stores 40 messages m0…m39 of 20,000 bytes of body each, and checkpoints them into the file.
void fill_large(Bucket& bucket) {
  for (int i = 0; i < 40; ++i) {
    must(bucket.upsert_pulled(
        testing::received(std::format("m{}", i), "a@x", "t", i, std::string(20'000, 'x'))));
  }
  // In WAL mode new pages go to a separate log first. The tests measure the main file, so without
  // the checkpoint the bodies might not count in its size yet.
  must(bucket.checkpoint(true));
}

TEST(BucketOpen, CreatesANewFileAtTheCurrentVersionInWalModeAndAnnouncesIt) {
  BucketFile file;
  // Subscribed before the file exists, through a link to its folder.
  auto folder = std::filesystem::path(file.path()).parent_path();
  // The subscriber's path differs from the one that the fixture opens, so the wake arrives only if
  // both lead to the same canonical path, even while no file exists there.
  std::filesystem::create_directory_symlink(folder, folder / "link");
  auto notifier = subscribe_bucket_changes((folder / "link" / "bucket.db").string());
  auto wait = notifier->waiter();

  auto bucket = file.open();
  EXPECT_TRUE(wait.woken());
  EXPECT_EQ(integer(bucket, "PRAGMA user_version"), 20);
  EXPECT_EQ(must(bucket.connection().one<std::string>("PRAGMA journal_mode")), "wal");
  EXPECT_EQ(must(bucket.replica_state()).revision, "0");
  EXPECT_EQ(integer(bucket, "SELECT count(*) FROM membership_state"), 0);
  for (std::string_view name : {"messages", "accepted_actions", "pending_sends", "provider_writes",
                                "messages_fts", "attachments_fts_au", "replica_identities_au",
                                "replica_messages_au", "view_threads_count_au"}) {
    EXPECT_EQ(must(bucket.connection().one<std::int64_t>(
                  "SELECT count(*) FROM sqlite_master WHERE name = ?1", name)),
              1)
        << name;
  }
  auto perms = std::filesystem::status(file.path()).permissions();
  // The mask keeps only the read bit for others, so this says nothing about the other permission
  // bits.
  EXPECT_EQ(perms & std::filesystem::perms::others_read, std::filesystem::perms::none);
}

TEST(BucketOpen, ReopeningACurrentFileChangesNothing) {
  BucketFile file;
  // Each call opens a bucket and closes it on return, so the second call is a real reopen. The
  // epoch joins the list because the schema text alone would not show that a new history had
  // begun.
  auto schema = [&] {
    auto bucket = file.open();
    auto objects = testing::texts(bucket, "SELECT name || ifnull(sql, '') FROM sqlite_master");
    objects.push_back(must(bucket.replica_state()).epoch);
    return objects;
  };
  auto first = schema();
  EXPECT_EQ(schema(), first);
}

// A closed bucket's connection serves the next open of the same file, but never a file that
// took its place: deleted and made again, or replaced by a rename.
TEST(BucketOpen, AConnectionKeptFromAClosedBucketNeverServesAFileThatTookItsPlace) {
  BucketFile file;
  const auto tables = [&] {
    auto bucket = file.open();
    return integer(bucket, "SELECT count(*) FROM sqlite_master WHERE name GLOB 'scratch*'");
  };
  // The bucket is taken by value and so closes when the lambda returns. The checkpoint matters for
  // the rename further down, which moves only the main file: a table still in the log would stay
  // behind.
  const auto add_table = [](Bucket bucket, std::string_view name) {
    must(bucket.connection().run(std::format("CREATE TABLE {} (x)", name)));
    must(bucket.checkpoint(true));
  };
  add_table(file.open(), "scratch_one");
  // Each count is read twice because the first call leaves a closed connection behind, which the
  // second open may be given.
  EXPECT_EQ(tables(), 1);
  EXPECT_EQ(tables(), 1);

  // The next open has to make a new file without scratch tables. A kept connection that still held
  // the deleted file would answer 1 instead of 0.
  for (const auto* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(file.path() + suffix);
  EXPECT_EQ(tables(), 0);
  EXPECT_EQ(tables(), 0);

  const auto other = file.path() + ".other";
  add_table(must(Bucket::open(other, "key")), "scratch_one");
  // Two tables make the count 2, which neither of the earlier files at this path could give.
  add_table(must(Bucket::open(other, "key")), "scratch_two");
  std::filesystem::rename(other, file.path());
  // These logs belong to the file that was just replaced, and must not be read together with the
  // new one.
  std::filesystem::remove(file.path() + "-wal");
  std::filesystem::remove(file.path() + "-shm");
  EXPECT_EQ(tables(), 2);
  EXPECT_EQ(tables(), 2);
}

// The connection closed last serves the next open: it made or saw the file's latest change, so
// it reads on with its cache and mapping where another would take the file afresh. A temporary
// table, which only its own connection sees, tells the two apart.
TEST(BucketOpen, TheNextOpenTakesTheConnectionClosedLast) {
  BucketFile file;
  // The connection that made the file is not kept: no file was at the path when it opened.
  file.open();
  {
    auto first = file.open();
    auto last = file.open();
    must(last.connection().run("CREATE TEMP TABLE closed_last (x)"));
    must(last.upsert_pulled(testing::received("m1", "x@example.org", "t", 1)));
    {
      // Locals are destroyed in reverse order, so without this move `last` would close before
      // `first`. Moving `first` into the inner block closes it there, and `last` follows at the
      // end of the outer block.
      [[maybe_unused]] auto closed = std::move(first);
    }
  }
  auto bucket = file.open();
  EXPECT_EQ(integer(bucket, "SELECT count(*) FROM temp.sqlite_master WHERE name = 'closed_last'"),
            1);
}

TEST(BucketOpen, RefusesVersionsItCannotReadAndLeavesTheFileAlone) {
  struct Case {
    std::string_view setup;
    std::string_view version;
  };
  // The first two cases lie just outside the range from 8 to 20. The third reports version 0, but
  // already holds a table, so it may not be taken for a new file and filled with the schema.
  for (const auto& [setup, version] :
       {Case{"PRAGMA user_version = 7;", "7"}, Case{"PRAGMA user_version = 21;", "21"},
        Case{"CREATE TABLE foreign_things (x);", "0"}}) {
    BucketFile file;
    must(must(sqlite::Connection::open(file.path())).run_script(setup));
    auto refused = must_fail(Bucket::open(file.path(), "key"));
    EXPECT_EQ(refused.text(),
              std::format("bucket schema is version {}; this server needs version 20. Delete the "
                          "bucket file and add the accounts again.",
                          version));
    // A raw connection shows that the refusal wrote nothing: the first two files still have no
    // schema objects, and the third has just its own table.
    auto db = must(sqlite::Connection::open(file.path()));
    EXPECT_EQ(must(db.one<std::int64_t>("SELECT count(*) FROM sqlite_master")),
              setup.starts_with("CREATE") ? 1 : 0);
    EXPECT_EQ(std::to_string(must(db.one<std::int64_t>("PRAGMA user_version"))),
              setup.starts_with("CREATE") ? "0" : version);
  }
}

TEST(BucketOpen, ManyFirstOpenersAndWritersAtOnceMeetNoLockError) {
  BucketFile file;
  std::vector<std::string> failures;
  std::mutex failures_mutex;
  std::vector<std::thread> writers;
  writers.reserve(8);
  for (int writer = 0; writer < 8; ++writer) {
    writers.emplace_back([&, writer] {
      for (int round = 0; round < 10; ++round) {
        // The inner lambda gives TRY something to return from, so a failed step ends up in
        // `stored` and the thread goes on with its next round.
        auto stored = [&]() -> Result<void> {
          auto bucket = TRY(Bucket::open(file.path(), "key"));
          auto id = std::format("w{}-{}", writer, round);
          TRY(bucket.upsert_pulled(testing::received(id, "x@example.org", id, round)));
          // Later rounds bring their conversation together with the writer's first one, for
          // example w3-4 with w3-0. In round 0 both names are the same, which the helper has to
          // cope with.
          TRY(testing::merge_unless_same(bucket, id, std::format("w{}-0", writer)));
          return {};
        }();
        if (!stored) {
          std::lock_guard lock(failures_mutex);
          failures.push_back(stored.error().full());
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  // The message is only built when the check fails, so `front` is not called on an empty list.
  // Reading the list without the mutex is fine here, because the threads have been joined.
  EXPECT_TRUE(failures.empty()) << failures.front();
  auto bucket = file.open();
  // Eight writers with ten rounds each store 80 messages. The membership kept up during the
  // contention must also equal one rebuilt from nothing.
  EXPECT_EQ(integer(bucket, "SELECT count(*) FROM messages"), 80);
  EXPECT_EQ(testing::membership_rows(bucket), testing::rebuilt_membership_rows(bucket));
}

TEST(BucketOpen, APassiveCheckpointSucceedsBesideAnOpenReader) {
  BucketFile file;
  auto bucket = file.open();
  must(bucket.upsert_pulled(testing::received("m1", "x@example.org", "t", 1)));
  auto reader = file.open();
  auto read = must(reader.connection().begin());
  // The query inside the open transaction makes the reader hold a snapshot while the checkpoint
  // runs. A passive checkpoint copies what it can and does not wait for readers.
  must(reader.connection().one<std::int64_t>("SELECT count(*) FROM messages"));
  must(bucket.checkpoint(false));
}

TEST(BucketOpen, CompactingAfterLargeDeletionsGivesTheSpaceBack) {
  BucketFile file;
  auto bucket = file.open();
  fill_large(bucket);
  const auto full = std::filesystem::file_size(file.path());
  // Deleting rows leaves the freed pages inside the file, so only the compaction can make it
  // shorter.
  must(bucket.connection().run("DELETE FROM messages"));
  bucket.compact();
  EXPECT_LT(std::filesystem::file_size(file.path()), full / 2);
  EXPECT_EQ(std::filesystem::file_size(file.path() + "-wal"), 0u);
  EXPECT_TRUE(testing::texts(bucket, "SELECT reason FROM problems").empty());
}

// Pages are read through a mapping of the file, which must follow the file when another
// connection's compaction cuts it short under a connection that mapped all of it.
TEST(BucketOpen, AConnectionReadsAFileThatAnotherCompactedUnderIt) {
  BucketFile file;
  auto reader = file.open();
  fill_large(reader);
  const auto full = std::filesystem::file_size(file.path());
  // Summing the lengths makes the reader go through all 40 bodies, 40 × 20,000 = 800,000, before
  // the file shrinks. Afterwards the same connection has to find just m0 and m1, which make
  // 40,000.
  EXPECT_EQ(integer(reader, "SELECT sum(length(body_text)) FROM messages"), 800'000);
  {
    auto other = file.open();
    must(other.connection().run("DELETE FROM messages WHERE message_id NOT IN ('m0', 'm1')"));
    other.compact();
  }
  ASSERT_LT(std::filesystem::file_size(file.path()), full / 2);
  EXPECT_EQ(integer(reader, "SELECT sum(length(body_text)) FROM messages"), 40'000);
  EXPECT_EQ(integer(reader, "SELECT count(*) FROM messages"), 2);
}

TEST(BucketOpen, AProblemThatCannotBeKeptIsOnlyReported) {
  BucketFile file;
  file.open().record_problem("bucket", 500, "boom", "kept");
  auto reader = must(Bucket::open_replica_reader(file.path(), "key"));
  // This bucket was opened as a reader. The call must neither fail nor add a row, so the query
  // finds only the problem recorded before.
  reader.record_problem("bucket", std::nullopt, std::nullopt, "not kept");
  EXPECT_EQ(testing::texts(reader,
                           "SELECT place || ' ' || status || ' ' || code || ' ' || reason "
                           "FROM problems"),
            std::vector<std::string>{"bucket 500 boom kept"});
}

TEST(BucketChanges, PathsThatCanonicaliseAlikeShareOneNotifier) {
  BucketFile file;
  // The file has to exist before the link to it can be resolved to the same canonical path.
  file.open();
  auto link = std::filesystem::path(file.path()).parent_path() / "link.db";
  std::filesystem::create_symlink(file.path(), link);
  auto notifier = subscribe_bucket_changes(file.path());
  EXPECT_EQ(subscribe_bucket_changes(link.string()), notifier);

  {
    // The waits go before their notifier does.
    auto wait = notifier->waiter();
    notify_bucket_changed(canonical_bucket_path(link.string()));
    EXPECT_TRUE(wait.woken());
    auto late = notifier->waiter();
    EXPECT_FALSE(late.woken());  // A wake is not kept for waits armed after it.
  }

  // The weak pointer shows that subscribers alone keep the notifier alive: once the last one lets
  // go it is gone, and a new subscription still gets one.
  std::weak_ptr<platform::async::Notifier> gone = notifier;
  notifier.reset();
  EXPECT_TRUE(gone.expired());
  EXPECT_FALSE(subscribe_bucket_changes(file.path()) == nullptr);
}

}  // namespace
}  // namespace zarno::server
