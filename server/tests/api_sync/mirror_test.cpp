/*
 * Pulls a copy of a bucket from a host served over local HTTP and checks that both end up with the
 * same rows. Host and copy run on separate runtimes. Each pass builds a new source and mirror on
 * the same copy path, so the copy's file is what one pass leaves for the next. A refused pass, a
 * full one and one after a late message are run in that order before both buckets are reduced to
 * sorted lines and compared.
 */
#include <algorithm>
#include <format>
#include <span>

#include <gtest/gtest.h>

#include "platform/src/async/runtime.hpp"
#include "platform/src/http/server.hpp"
#include "platform/tests/support/results.hpp"
#include "server/src/api/http_replica_source.hpp"
#include "server/src/api/route_table.hpp"
#include "server/src/api/router.hpp"
#include "server/src/bucket/mirror/replica_mirror.hpp"
#include "server/src/bucket/replica/collection.hpp"
#include "server/src/bucket/replica/projection.hpp"
#include "server/src/bucket/replica_log.hpp"
#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::api {
namespace {

using bucket::replica::Collection;
using testing::arriving;

constexpr std::string_view kSecret = "s3cret";

// Every live row of every collection of a bucket, projected, without the bucket's own row ids.
std::vector<std::string> projected(Bucket& bucket) {
  auto& db = bucket.connection();
  std::vector<std::string> rows;
  auto add = [&](Collection collection, std::string_view table,
                 std::span<const std::string_view> key_columns) {
    auto keys = must(db.query<std::string>(
        std::format("SELECT {} FROM {} ORDER BY 1", bucket::replica_key("", key_columns), table)));
    for (const auto& key : keys) {
      // The key was just listed from this table, so a projection is expected; the bucket must not
      // change while this runs.
      auto value = *must(bucket::replica::project(db, collection, key));
      // Each bucket numbers its message rows for itself, so `id` may differ between equal copies
      // and would spoil the comparison.
      if (collection == Collection::messages) json::erase(value.as_object(), "id");
      rows.push_back(std::format("{} {} {}", collection.name(), key, json::write(value)));
    }
  };
  constexpr std::string_view kMessageKey[]{"message_id"};
  add(Collection::messages, "messages", kMessageKey);
  // Tables come from the replica's own list, so one added there is compared with no change here.
  // Messages are added by hand above.
  for (const auto& table : bucket::replica_tables()) {
    add(must(Collection::named(table.collection)), table.table, table.key_columns);
  }
  std::ranges::sort(rows);
  return rows;
}

TEST(MirrorOverHttp, ACopyPulledFromTheRoutesOnASocketEqualsItsHost) {
  TempDir dir;
  const auto host_path = (dir / "host.db").string();
  const auto copy_path = (dir / "copy.db").string();
  {
    auto host = must(Bucket::open(host_path, "key"));
    for (int i = 0; i < 7; ++i) {
      // The ids hold "/", "%" and "+", which have meanings of their own in URLs, so they must
      // survive the trip over HTTP. The 7 messages spread over 3 senders and 2 threads: number 4
      // is from p1@x in t0.
      must(host.upsert_pulled(arriving(std::format("m/{}%+", i), std::format("p{}@x", i % 3),
                                       std::format("t{}", i % 2), i)));
    }
  }
  async::Runtime server_runtime({.name = "replica-host", .threads = 2});
  auto workspace =
      must(Workspace::start(server_runtime, host_path, "key", SyncControl::device(), std::nullopt));
  auto router = must(
      assemble(ApiState{.authenticator = ActiveAuthenticator(LocalTokenAuth{std::string(kSecret)}),
                        .workspaces = workspace},
               route_table()));
  auto server = must(http::Server::start(server_runtime, std::move(router)));

  const auto url = std::format("http://127.0.0.1:{}/", server.port());
  async::Runtime runtime({.name = "replica-copy", .threads = 1});
  auto pass = [&](std::string token) {
    auto source = must(HttpReplicaSource::create(url, std::move(token), copy_path, "key",
                                                 SyncControl::device(), "w"));
    bucket::mirror::ReplicaMirror mirror(std::make_unique<HttpReplicaSource>(std::move(source)),
                                         copy_path, "key", 2);
    return runtime.block_on(mirror.synchronize());
  };

  EXPECT_EQ(must_fail(pass("wrong")).full(), "the hosted service answered 401: unauthorized");
  const auto progress = must(pass(std::string(kSecret)));
  EXPECT_TRUE(progress.caught_up);
  EXPECT_EQ(progress.total, 7);

  {
    // Written while the server is running, so the next pass has to bring over a change made after
    // the copy had caught up.
    auto host = must(Bucket::open(host_path, "key"));
    must(host.upsert_pulled(arriving("late", "p0@x", "t0", 9)));
  }
  must(pass(std::string(kSecret)));
  auto host = must(Bucket::open(host_path, "key"));
  auto copy = must(Bucket::open(copy_path, "key"));
  EXPECT_EQ(projected(copy), projected(host));
  // Two empty lists would also be equal, so this makes sure the comparison had rows to compare.
  EXPECT_EQ(projected(host).empty(), false);
}

}  // namespace
}  // namespace zarno::server::api
