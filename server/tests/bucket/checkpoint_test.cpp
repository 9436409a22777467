#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "server/src/bucket/idle_connections.hpp"
#include "server/tests/bucket/bucket_fixture.hpp"

namespace zarno::server {
namespace {

using testing::BucketFile;

// Commits `rows` problems of 3 KB each, about a page each, through the bucket, then closes it,
// which keeps its connection idle. The log is copied in the background past a thousand pages.
void add_problems(Bucket bucket, int rows) {
  auto write = must(bucket.begin_write());
  must(bucket.connection().run(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
      "INSERT INTO problems(at, place, reason) SELECT 'now', 'test', hex(randomblob(1500)) FROM n",
      rows));
  must(bucket.commit(std::move(write)));
}

// Whether the file itself holds the last commit: a finished checkpoint leaves it exactly the
// size of the database its log ends with. Read through a connection that is never kept idle.
bool holds_last_commit(const std::string& path) {
  auto reader = must(Bucket::open_replica_reader(path, "key"));
  const auto pages = must(reader.connection().one<std::int64_t>("PRAGMA page_count"));
  const auto page = must(reader.connection().one<std::int64_t>("PRAGMA page_size"));
  return std::filesystem::file_size(path) == static_cast<std::uintmax_t>(pages * page);
}

bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(BucketCheckpoint, TheLogReachesTheFileWithoutACommitCopyingIt) {
  BucketFile file;
  // A commit copies the log itself only past ten thousand pages.
  add_problems(file.open(), 1200);
  EXPECT_TRUE(eventually([&] { return holds_last_commit(file.path()); }));
}

// The background checkpoint uses only a kept connection whose file is still the one at its path,
// and never opens one: a purged folder stays gone, and neither a replaced file nor the one it
// replaced is written.
TEST(BucketCheckpoint, NeverTouchesADeletedOrReplacedFile) {
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced" : "deleted");
    platform::TempDir dir;
    const auto folder = dir / "workspace";
    std::filesystem::create_directory(folder);
    const auto path = (folder / "bucket.db").string();
    const auto old_file = dir / "old.db";
    {
      auto bucket = must(Bucket::open(path, "key"));
      add_problems(must(Bucket::open(path, "key")), 1200);
      bucket::settle_checkpoints();
      std::filesystem::create_hard_link(path, old_file);
      const auto old_size = std::filesystem::file_size(old_file);
      if (replace) {
        std::ofstream(dir / "other") << "not a bucket";
        std::filesystem::rename(dir / "other", path);
        for (const auto* suffix : {"-wal", "-shm"}) std::filesystem::remove(path + suffix);
      } else {
        std::filesystem::remove_all(folder);
      }
      // A commit through the bucket held open all along, whose connection is then kept idle
      // beside the other one, with the log still to be copied.
      add_problems(std::move(bucket), 1200);
      bucket::settle_checkpoints();
      EXPECT_EQ(std::filesystem::file_size(old_file), old_size);
    }
    bucket::settle_checkpoints();
    if (replace) {
      std::ifstream in(path);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a bucket");
      EXPECT_FALSE(std::filesystem::exists(path + "-wal"));
    } else {
      EXPECT_FALSE(std::filesystem::exists(folder));
    }
  }
}

// A reader's snapshot keeps the log from being copied past it; once the reader is done, the rest
// is copied with no further commit or close, and the log is written again from its start.
TEST(BucketCheckpoint, AReadersSnapshotOnlyDelaysTheCopy) {
  BucketFile file;
  const auto log_size = [&] { return std::filesystem::file_size(file.path() + "-wal"); };
  add_problems(file.open(), 1);
  {
    auto reader = must(Bucket::open_replica_reader(file.path(), "key"));
    auto snapshot = must(reader.connection().begin());
    must(reader.connection().one<std::int64_t>("SELECT count(*) FROM problems"));
    for (int round = 0; round < 2; ++round) add_problems(file.open(), 1200);
    bucket::settle_checkpoints();
    EXPECT_FALSE(holds_last_commit(file.path()));
  }
  ASSERT_TRUE(eventually([&] { return holds_last_commit(file.path()); }));
  // The file has its size before the checkpoint is done; the next writer starts the log again
  // only once it is.
  bucket::settle_checkpoints();
  const auto grown = log_size();
  for (int round = 0; round < 3; ++round) {
    add_problems(file.open(), 1200);
    bucket::settle_checkpoints();
    ASSERT_TRUE(holds_last_commit(file.path())) << round;
  }
  EXPECT_LE(log_size(), grown);
}

}  // namespace
}  // namespace zarno::server
