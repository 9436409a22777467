/*
 * Exercises atomic writes, private files and folders, and memory files against the real file
 * system, inside temporary folders. Most tests set up a hostile state first, such as a wide mode,
 * an unusual umask, a stale temporary file or a size limit, then call the function and read back
 * bytes and modes. The umask, the size limit and the signal handler belong to the whole process,
 * so each test restores them before it checks results.
 */
#include "platform/src/files.hpp"

#include <algorithm>
#include <csignal>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace platform {
namespace {

namespace fs = std::filesystem;

mode_t mode_of(const fs::path& path) {
  struct stat status{};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  // Keeps the permission bits and the set-id and sticky bits, and drops the file type.
  return status.st_mode & 07777;
}

// The stream is a temporary that closes at the end of the statement, so the bytes are in the file
// when this returns.
void put(const fs::path& path, std::string_view bytes) { std::ofstream(path) << bytes; }

class AtomicWrite : public testing::Test {
 protected:
  TempDir folder;
  fs::path target = folder / "local-token";

  // Only the target remains: no temporary file is left behind.
  void expect_only_target() {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path());
    // Comparing the whole listing also catches a target that has gone missing.
    EXPECT_EQ(names, std::vector<fs::path>{target});
  }
};

TEST_F(AtomicWrite, ReplacesTheFileAndSetsTheModeExactly) {
  put(target, "old and longer");
  ::chmod(target.c_str(), 0644);
  // This umask would cut 0640 down to 0600 at creation, so the expected 0640 shows that the mode
  // is set regardless of it.
  const mode_t umask = ::umask(0077);
  must(files::write_atomic(target, "new", {.mode = 0640}));
  ::umask(umask);
  EXPECT_EQ(must(files::read(target)), "new");
  EXPECT_EQ(mode_of(target), 0640);
  expect_only_target();
}

TEST_F(AtomicWrite, WithoutAModeTheFileIsTheOwnersAndTheUmaskMayTakeMore) {
  mode_t umask = ::umask(0022);
  must(files::write_atomic(target, "a"));
  ::umask(umask);
  EXPECT_EQ(mode_of(target), 0600);
  // Without a requested mode the umask still applies: 0600 without the bits of 0277 leaves 0400,
  // while 0022 above took nothing away.
  umask = ::umask(0277);
  must(files::write_atomic(target, "b"));
  ::umask(umask);
  EXPECT_EQ(mode_of(target), 0400);
}

TEST_F(AtomicWrite, UsesTheNamedTemporaryAndReplacesAStaleOne) {
  const fs::path temporary = folder / "report.tmp";
  // Writing over this file without truncating it would leave its tail behind "{}", and keeping its
  // mode would leave 0666.
  put(temporary, "left by a crash, and longer than the new bytes");
  ::chmod(temporary.c_str(), 0666);
  // The fixture's target is changed as well, because the check for leftovers compares against it.
  target = folder / "report.json";
  must(files::write_atomic(target, "{}", {.mode = 0600, .temporary = temporary}));
  EXPECT_EQ(must(files::read(target)), "{}");
  EXPECT_EQ(mode_of(target), 0600);
  expect_only_target();
}

TEST_F(AtomicWrite, AFailedWriteLeavesTheOldFile) {
  put(target, "old");
  // A file size limit makes the write itself fail, as a full disk would.
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // The default action of SIGXFSZ ends the process; once it is ignored, the write returns EFBIG
  // instead.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered, so it can be raised again afterwards. The 4096 bytes written
  // below exceed it.
  small.rlim_cur = 1024;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // The result is kept and examined later, since the limit would also hit a file that the test's
  // own output goes to.
  const auto result = files::write_atomic(target, std::string(4096, 'x'), {.mode = 0600});
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  const Error error = must_fail(result);
  EXPECT_TRUE(error.text().starts_with("write ")) << error.full();
  EXPECT_TRUE(error.is(std::errc::file_too_large)) << error.full();
  EXPECT_EQ(must(files::read(target)), "old");
  expect_only_target();
}

TEST_F(AtomicWrite, AFailedRenameLeavesTheTargetAndRemovesTheTemporary) {
  // A file cannot be renamed over a directory, so the write succeeds and the last step fails.
  fs::create_directory(target);
  put(target / "inside", "kept");
  const Error error = must_fail(files::write_atomic(target, "new"));
  EXPECT_TRUE(error.text().starts_with("replace ")) << error.full();
  EXPECT_EQ(must(files::read(target / "inside")), "kept");
  expect_only_target();

  const Error missing = must_fail(files::write_atomic(folder / "no" / "such", "x"));
  EXPECT_TRUE(missing.is(std::errc::no_such_file_or_directory)) << missing.full();
  EXPECT_TRUE(must_fail(files::read(folder / "absent")).is(std::errc::no_such_file_or_directory));
}

TEST(PrivateFiles, FoldersAndFilesAreMadeTheOwnersAloneWhateverTheUmask) {
  TempDir folder;
  const fs::path marker = folder / "a" / "b" / "signed-out";
  const mode_t umask = ::umask(0022);
  // Both missing levels, a and b, must come out as 0700, although a plain mkdir under this umask
  // would give 0755.
  must(files::make_private_folder(marker.parent_path()));
  must(files::make_private_file(marker));
  ::umask(umask);
  EXPECT_EQ(mode_of(folder / "a"), 0700);
  EXPECT_EQ(mode_of(folder / "a" / "b"), 0700);
  EXPECT_EQ(mode_of(marker), 0600);

  // Existing entries with wider modes are narrowed, and the file keeps its contents.
  put(marker, "kept");
  ::chmod(marker.c_str(), 0644);
  ::chmod(marker.parent_path().c_str(), 0755);
  must(files::make_private_file(marker));
  must(files::make_private_folder(marker.parent_path()));
  EXPECT_EQ(must(files::read(marker)), "kept");
  EXPECT_EQ(mode_of(marker), 0600);
  EXPECT_EQ(mode_of(marker.parent_path()), 0700);

  fs::create_symlink(marker, folder / "link");
  // A link as the last part of the path is refused, even though it leads to a file that is already
  // private.
  EXPECT_TRUE(must_fail(files::make_private_file(folder / "link"))
                  .is(std::errc::too_many_symbolic_link_levels));
}

TEST(PrivateFiles, TheTreeCheckNarrowsWhatOthersCouldReadAndFollowsNoLink) {
  TempDir folder;
  const fs::path root = folder / "data";
  const fs::path workspace = root / "workspaces" / "w";
  fs::create_directories(workspace);
  put(root / "directory.db", "keys");
  put(root / "local-token", "t");
  put(workspace / "zarno.db-wal", "log");
  put(folder / "elsewhere", "not ours to change");
  fs::create_symlink(folder / "elsewhere", root / "link");
  ::chmod(root.c_str(), 0755);
  ::chmod((root / "workspaces").c_str(), 0755);
  ::chmod(workspace.c_str(), 0750);
  ::chmod((root / "directory.db").c_str(), 0644);
  ::chmod((root / "local-token").c_str(), 0600);
  ::chmod((workspace / "zarno.db-wal").c_str(), 0604);
  ::chmod((folder / "elsewhere").c_str(), 0644);

  auto widened = must(files::keep_private_tree(root));
  // A directory listing has no fixed order, so the paths are sorted before they are compared.
  std::ranges::sort(widened);
  // The list names just the entries that had to change: local-token was already 0600, and the link
  // is neither reported nor followed, so the file it points to keeps 0644.
  EXPECT_EQ(widened, (std::vector<fs::path>{root, root / "directory.db", root / "workspaces",
                                            workspace, workspace / "zarno.db-wal"}));
  EXPECT_EQ(mode_of(root), 0700);
  EXPECT_EQ(mode_of(root / "workspaces"), 0700);
  EXPECT_EQ(mode_of(workspace), 0700);
  EXPECT_EQ(mode_of(root / "directory.db"), 0600);
  EXPECT_EQ(mode_of(root / "local-token"), 0600);
  EXPECT_EQ(mode_of(workspace / "zarno.db-wal"), 0600);
  EXPECT_EQ(mode_of(folder / "elsewhere"), 0644);
  // A second pass finds nothing left to narrow.
  EXPECT_TRUE(must(files::keep_private_tree(root)).empty());
  // A missing root is a success with nothing to report, not an error.
  EXPECT_TRUE(must(files::keep_private_tree(folder / "missing")).empty());
}

TEST(MemoryFile, HoldsItsBytesUnderItsPathWhileItsDescriptorIsOpen) {
  std::string bytes(100'000, '\0');
  // Since 7 is odd, the pattern runs through all 256 byte values, zero included, before it
  // repeats.
  for (std::size_t at = 0; at < bytes.size(); ++at) bytes[at] = static_cast<char>(at * 7);
  std::string path;
  {
    auto file = must(files::memory_file("glyphs.ttf", bytes));
    path = file.path;
    EXPECT_EQ(must(files::read(path)), bytes);
    // The temporary file object lives until the end of the full expression, so its descriptor is
    // still open during the read.
    EXPECT_EQ(must(files::read(must(files::memory_file("empty", {})).path)), "");
  }
  // The path was copied out of the block; with the descriptor closed it no longer leads to the
  // bytes.
  EXPECT_FALSE(files::read(path));
}

}  // namespace
}  // namespace platform
