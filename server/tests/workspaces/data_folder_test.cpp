#include "server/src/workspaces/data_folder.hpp"

#include <format>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace zarno::server {
namespace {

// What a take of `root` in a child process meets: 0 when it held the folder, 1 when it was told
// the folder is in use, 2 for any other failure.
int take_elsewhere(const std::filesystem::path& root) {
  const pid_t child = ::fork();
  if (child == 0) {
    auto lock = DataFolderLock::take(root);
    ::_exit(lock ? 0 : lock.error().is(DataFolderError::in_use) ? 1 : 2);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DataFolderLock, OneHoldAtATimeNamedToTheRefusedAndFreedByRelease) {
  TempDir dir;
  const auto root = dir / "data";
  must(protect_data_folder(root));
  auto first = must(DataFolderLock::take(root));

  auto second = DataFolderLock::take(root);
  ASSERT_FALSE(second);
  EXPECT_TRUE(second.error().is(DataFolderError::in_use));
  EXPECT_EQ(second.error().text(),
            std::format("the data folder {} is in use by process {}; stop it first",
                        quoted(root.string()), ::getpid()));
  EXPECT_EQ(take_elsewhere(root), 1);
  EXPECT_EQ(take_elsewhere(root), 1) << "the refused takes left the first hold in place";

  first.release();
  EXPECT_EQ(take_elsewhere(root), 0);
  auto again = must(DataFolderLock::take(root));
  EXPECT_EQ(take_elsewhere(root), 1);
}

}  // namespace
}  // namespace zarno::server
