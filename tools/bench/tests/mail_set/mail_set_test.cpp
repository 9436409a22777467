#include "tools/bench/src/mail_set.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/demo/demo.hpp"
#include "tools/demo-service/src/service.hpp"

namespace zarno::bench {
namespace {

constexpr std::uint64_t kSize = 400;

std::int64_t count(server::Bucket& bucket, std::string_view sql) {
  return must(bucket.connection().one<std::int64_t>(sql));
}

// The mail is seeded with what the seed lacks once; every run gets a fresh copy of it.
TEST(MailSet, AddsWhatTheSeedLacksOnceAndGivesEachRunAFreshCopy) {
  TempDir cache;
  async::Runtime runtime({.name = "mail-set-test", .threads = 2});
  std::vector<std::string> steps;
  const Progress progress = [&steps](std::string_view step) { steps.emplace_back(step); };

  const auto data = must(prepare_mail(runtime, cache.path(), kSize, progress));
  {
    auto bucket =
        must(server::Bucket::open(demo_service::Service::bucket_path(data).string(), "demo"));
    const auto extras = Extras::for_size(kSize);
    std::uint64_t pinned = 0;
    for (std::uint64_t number = 0; number < kSize; ++number) {
      if (!must(bucket.pins(server::demo::scale_message_id(number))).empty()) ++pinned;
    }
    EXPECT_EQ(pinned, extras.pins);
    // The seed routes no sender, so only the moved conversations are in these views.
    EXPECT_EQ(
        count(bucket, "SELECT count(*) FROM view_threads WHERE view IN ('reading', 'records')"),
        static_cast<std::int64_t>(extras.moves));
    EXPECT_EQ(count(bucket,
                    "SELECT count(*) FROM messages_fts WHERE messages_fts MATCH "
                    "'marigold'"),
              static_cast<std::int64_t>(kSize / 20));
    // One generated message in two; the seed's five edge-case messages may hold it too.
    EXPECT_EQ(count(bucket,
                    "SELECT count(*) FROM messages_fts f CROSS JOIN messages m ON m.id = f.rowid "
                    "WHERE messages_fts MATCH 'juniper' AND m.message_id GLOB 'scale-[0-9]*'"),
              static_cast<std::int64_t>(kSize / 2));
    EXPECT_EQ(must(bucket.thread_messages(kLongThread)).size(), 10u);
    EXPECT_TRUE(must(bucket.sync_state("personal")).has_value());
    must(bucket.connection().run("CREATE TABLE changed_by_a_run (x)"));
  }
  EXPECT_TRUE(steps.front().starts_with("seeded 400 of 400 messages")) << steps.front();

  steps.clear();
  const auto again = must(prepare_mail(runtime, cache.path(), kSize, progress));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_TRUE(steps[0].starts_with("the seeded 400 messages are kept")) << steps[0];
  auto bucket =
      must(server::Bucket::open(demo_service::Service::bucket_path(again).string(), "demo"));
  EXPECT_EQ(count(bucket, "SELECT count(*) FROM sqlite_master WHERE name = 'changed_by_a_run'"), 0);
  // The copy opens the accounts' sealed passwords with the key file kept beside the bucket.
  EXPECT_FALSE(must(bucket.list_accounts()).empty());
}

}  // namespace
}  // namespace zarno::bench
