/*
 * Exercises two guards against a served device workspace. One refuses a request with 403 when the
 * workspace is not hosted, the other with 503 until the mirror has caught up. The mirror guard is
 * taken through the states of its stored row in order: absent, present but behind, then caught up.
 */
#include "server/src/api/mirror_guards.hpp"

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "server/tests/api_reads/reads_fixture.hpp"

namespace zarno::server::api {
namespace {

TEST(MirrorGuards, RefuseWithoutAHostedWorkspaceOrACaughtUpMirror) {
  testing::ServedWorkspace served;
  const ApiState state{.authenticator = ActiveAuthenticator(LocalTokenAuth{"t"}),
                       .workspaces = served.workspace()};
  const auto refused = require_remote(state, served.workspace()).error();
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.message, "action queue is available only on a device");

  const auto never_started = require_caught_up_mirror(served.workspace(), "search needs it");
  EXPECT_EQ(never_started.error(), ApiError::coded(503, "mirror_not_caught_up", "search needs it"));
  auto bucket = served.open();
  // The row alone is not enough: with caught_up at 0 the guard must still refuse.
  must(bucket.connection().run(
      "INSERT INTO mirror_state (id, bucket_id, epoch, change_cursor, totals, caught_up) "
      "VALUES (1, 'b', 'e', 0, '{}', 0)"));
  EXPECT_EQ(require_caught_up_mirror(served.workspace(), "x").error().code, "mirror_not_caught_up");
  must(bucket.connection().run("UPDATE mirror_state SET caught_up = 1 WHERE id = 1"));
  EXPECT_TRUE(require_caught_up_mirror(served.workspace(), "x"));
}

}  // namespace
}  // namespace zarno::server::api
