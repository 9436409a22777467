/*
 * Takes two hosted workspaces through invitation, opening and purging, with the registry in memory
 * and the buckets in a real folder. One person belongs to both workspaces, which tells members who
 * go with a purge from those who stay.
 */
#include "server/src/workspaces/hosted.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace zarno::server {
namespace {

TEST(HostedWorkspaces, OpenAtFirstUseAndPurgeWithTheirFolderAndLoneMembers) {
  TempDir dir;
  async::Runtime runtime({.name = "hosted-test", .threads = 1});
  Hosted hosted(dir.path(), must(Registry::open(":memory:")), runtime, mock_batch_writer());
  const auto doomed = must(hosted.registry()->invite("ada@x.test"));
  const auto kept = must(hosted.registry()->invite("bo@x.test"));
  must(hosted.registry()->add_person(doomed, "bo@x.test", Role::user));

  // An invitation alone opens nothing: workspace() reports what is open already, and
  // open_workspace() does the opening.
  EXPECT_EQ(hosted.workspace(doomed), std::nullopt);
  const auto opened = must(hosted.open_workspace(doomed));
  ASSERT_TRUE(opened);
  EXPECT_EQ(hosted.workspace(doomed)->bucket_path, opened->bucket_path);
  EXPECT_TRUE(std::filesystem::exists(hosted.folder(doomed) / "zarno.db"));
  EXPECT_EQ(must(hosted.open_workspace("unknown")), std::nullopt);

  must(hosted.purge_workspace(doomed));
  EXPECT_EQ(hosted.workspace(doomed), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(hosted.folder(doomed)));
  // Ada belonged to the purged workspace alone, while Bo still has the one from his own
  // invitation.
  EXPECT_FALSE(must(hosted.registry()->has("ada@x.test")));
  EXPECT_TRUE(must(hosted.registry()->has("bo@x.test")));

  // A workspace never opened has no folder, and purging it still removes its rows.
  must(hosted.purge_workspace(kept));
  EXPECT_FALSE(must(hosted.registry()->has("bo@x.test")));
}

}  // namespace
}  // namespace zarno::server
