/*
 * Checks reading message bodies in batches: a request pairs a message id with the version the
 * caller expects, and the answers come back in request order as found, changed or deleted. Limits,
 * epoch and version syntax are checked for the batch as a whole.
 */
#include <gtest/gtest.h>

#include "server/tests/support/replica_fixture.hpp"

namespace zarno::server::bucket::replica {
namespace {

using testing::arriving;
using testing::run_sql;

TEST(ReplicaBodies, EachRequestIsServedChangedOrGoneInOrder) {
  testing::ReplicaFiles files;
  auto bucket = files.open();
  must(bucket.upsert_pulled(arriving("m1", "x@x", "t", 1)));
  must(bucket.upsert_pulled(arriving("m2", "x@x", "t", 1)));
  // Gives m1 version 3 and strips m2 of its body, so that m2 is still found but with empty parts.
  run_sql(bucket,
          "UPDATE messages SET body_version = 3 WHERE message_id = 'm1';"
          "UPDATE messages SET body_text = NULL, body_html = NULL, blocked_images = NULL,"
          " body_available = 0 WHERE message_id = 'm2'");
  auto epoch = must(bucket.replica_state()).epoch;
  // Versions must match as written: "03" counts as changed although it equals 3 as a number. A
  // repeated request is answered again, not merged.
  std::vector<ReplicaBodyRequest> requests{{"m1", "3"},   {"m1", "2"}, {"m1", "03"},
                                           {"gone", "7"}, {"m2", "1"}, {"m1", "3"}};
  auto read = must(bucket.replica_bodies(epoch, requests));
  EXPECT_EQ(read.epoch, epoch);
  ASSERT_EQ(read.bodies.size(), requests.size());
  auto body = std::get<BodyFound>(read.bodies[0]);
  EXPECT_EQ(body.body_version, "3");
  EXPECT_EQ(body.body_text, "hello");
  EXPECT_EQ(read.bodies[1], ReplicaBodyRead(BodyChanged{"m1", "3"}));
  EXPECT_EQ(read.bodies[2], ReplicaBodyRead(BodyChanged{"m1", "3"}));
  EXPECT_EQ(read.bodies[3], ReplicaBodyRead(BodyDeleted{"gone", "7"}));
  EXPECT_EQ(read.bodies[4], ReplicaBodyRead(BodyFound{"m2", "1", {}, {}, {}}));
  EXPECT_EQ(read.bodies[5], read.bodies[0]);
}

TEST(ReplicaBodies, RequestsAreRefusedWhole) {
  testing::ReplicaFiles files;
  auto bucket = files.open();
  auto epoch = must(bucket.replica_state()).epoch;
  // One more than the limit and sent with a wrong epoch: the size error shows that the count is
  // checked first.
  std::vector<ReplicaBodyRequest> many(51, {"m", "1"});
  EXPECT_EQ(must_fail(bucket.replica_bodies("other", many)).message,
            "at most 50 bodies are allowed");
  EXPECT_EQ(must(bucket.replica_bodies(epoch, std::span(many).first(50))).bodies.size(), 50u);
  EXPECT_TRUE(must(bucket.replica_bodies(epoch, {})).bodies.empty());
  // An empty batch is allowed, yet its epoch is still checked.
  EXPECT_EQ(must_fail(bucket.replica_bodies("other", {})).code, "epoch_changed");
  // The valid first request does not help: one negative version refuses the batch.
  std::vector<ReplicaBodyRequest> bad{{"m", "1"}, {"m", "-2"}};
  EXPECT_EQ(must_fail(bucket.replica_bodies(epoch, bad)).code, "malformed_cursor");
}

}  // namespace
}  // namespace zarno::server::bucket::replica
