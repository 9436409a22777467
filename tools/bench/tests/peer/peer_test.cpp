/*
 * Runs the notmuch side of the benchmark against a small seeded mailbox. The fixture seeds a
 * bucket in a temporary cache; one test exports that bucket to a maildir and reads the files back,
 * the other times the peer's works twice on the same cache. The second run depends on what the
 * first left there, so their order matters. Both need the notmuch program only as far as the
 * timing and the unread count go.
 */
#include "tools/bench/src/peer.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "platform/tests/support/child.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/demo/demo.hpp"
#include "tools/demo-service/src/service.hpp"

namespace zarno::bench {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSize = 400;

// Gives the count as notmuch prints it, since the test only compares two outputs for equality. The
// configuration path lies in the cache directory of this size, so call it after `time_peer` has
// run there.
std::string unread_count(const fs::path& cache) {
  const auto config = cache / std::format("{}", kSize) / "notmuch" / "config";
  return must(platform::run_collecting(
                  {"notmuch", "--config=" + config.string(), "count", "tag:unread"}, {}, {1}))
      .output;
}

class Peer : public testing::Test {
 protected:
  void SetUp() override {
    const Progress quiet = [](std::string_view) {};
    must(prepare_mail(runtime_, cache_.path(), kSize, quiet));
  }

  // Points at the kept seed under `400/seeded`, not at the copy whose path `prepare_mail` returns
  // and `SetUp` drops.
  fs::path seeded_bucket() const {
    return demo_service::Service::bucket_path(cache_.path() / std::format("{}", kSize) / "seeded");
  }

  TempDir cache_;
  // Declared after `cache_`, so it is destroyed first, while the directory object still exists.
  async::Runtime runtime_{{.name = "peer-test", .threads = 2}};
};

// Every stored message becomes a file, with the headers that let the peer find and thread it.
TEST_F(Peer, WritesEveryMessageWithItsConversation) {
  TempDir maildir;
  const auto written = must(write_maildir(seeded_bucket(), maildir.path()));
  auto bucket = must(server::Bucket::open(seeded_bucket().string(), "demo"));
  EXPECT_EQ(written, must(bucket.connection().one<std::uint64_t>("SELECT count(*) FROM messages")));
  // Two messages written under one file name would leave fewer files than the returned count.
  EXPECT_EQ(static_cast<std::uint64_t>(
                std::ranges::distance(fs::directory_iterator(maildir.path() / "cur"))),
            written);

  // Merged into the long conversation, so it names that conversation's first message.
  const auto merged = must(files::read(maildir.path() / "cur" / "scale-000006:2,"));
  // The newlines on both sides pin a whole header line, so a longer value or a mention within a
  // line does not match.
  EXPECT_NE(merged.find("\nMessage-ID: <scale-000006>\n"), std::string::npos) << merged;
  EXPECT_NE(merged.find("\nReferences: <scale-000002>\n"), std::string::npos) << merged;
  EXPECT_NE(merged.find("\nSubject: Scale message 6 lane 6\n"), std::string::npos) << merged;
  EXPECT_NE(merged.find("\nDate: "), std::string::npos) << merged;
  // A message of its own conversation references none; its text follows the headers.
  const auto alone = must(files::read(maildir.path() / "cur" / "scale-000020:2,"));
  EXPECT_EQ(alone.find("References:"), std::string::npos) << alone;
  EXPECT_NE(alone.find("\n\nordinaryfixturesearch bodyonlyfixturesentinel index 20 "),
            std::string::npos)
      << alone.substr(0, 400);
}

// The peer's works run on the same mail, index it once, and leave it as they found it.
TEST_F(Peer, TimesEveryWorkAndLeavesTheIndexAsItWas) {
  std::vector<std::string> steps;
  const Progress progress = [&steps](std::string_view step) { steps.emplace_back(step); };
  const auto first = must(time_peer(cache_.path(), kSize, std::nullopt, progress));
  ASSERT_EQ(first.size(), peer_works().size());
  for (const auto& value : first) EXPECT_TRUE(value.has_value());
  EXPECT_TRUE(std::ranges::any_of(steps, [](const auto& s) { return s.contains("maildir"); }));
  // Taken after the full run, so the later comparison covers the tag run alone.
  const auto unread = unread_count(cache_.path());

  steps.clear();
  // The filter leaves the result at full length: work 0 stays unset and work 3 keeps its own
  // index.
  const auto only_tags = must(time_peer(cache_.path(), kSize, "read (tag)", progress));
  EXPECT_FALSE(only_tags[0].has_value());
  EXPECT_TRUE(only_tags[3].has_value());
  EXPECT_FALSE(std::ranges::any_of(steps, [](const auto& s) { return s.contains("maildir"); }));
  EXPECT_EQ(unread_count(cache_.path()), unread);

  // The same row changes from "not measured" to "peer" once it holds a value.
  auto row = peer_works()[0];
  EXPECT_EQ(met(row), "not measured");
  row.values = {first[0]};
  EXPECT_EQ(met(row), "peer");
}

}  // namespace
}  // namespace zarno::bench
