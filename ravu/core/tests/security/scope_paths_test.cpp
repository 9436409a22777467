/*
 * Checks how file paths are brought into the form that path scopes are compared in: links are
 * resolved as far as the path exists, and the leading variable of a pattern becomes a directory.
 * Both tests compare against the canonical path of their TempDir, since the temporary directory
 * may itself lie behind a link.
 */
#include "ravu/core/security/scope_paths.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/tests/support/scoped_env.hpp"

namespace ravu::security {
namespace {

namespace fs = std::filesystem;

TEST(ResolvePathForScope, ResolvesLinksOfTheExistingPartAndKeepsTheRest) {
  TempDir dir;
  fs::path real = fs::canonical(dir.path());
  fs::create_directories(dir / "real/sub");
  fs::create_directory_symlink(dir / "real", dir / "link");
  // The target is never created, so the link exists while its end doesn't; both the link and a
  // child of it give nullopt.
  fs::create_symlink(dir / "nowhere", dir / "dangling");

  EXPECT_EQ(resolve_path_for_scope(dir / "link/sub"), real / "real/sub");
  EXPECT_EQ(resolve_path_for_scope(dir / "link/new/file.txt"), real / "real/new/file.txt");
  EXPECT_EQ(resolve_path_for_scope(dir / "dangling"), std::nullopt);
  EXPECT_EQ(resolve_path_for_scope(dir / "dangling/child"), std::nullopt);
  // Nothing can lie below a regular file, so this is refused, unlike the missing names in
  // link/new/file.txt, which are simply appended.
  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(resolve_path_for_scope(dir / "file/child"), std::nullopt);
  EXPECT_EQ(resolve_path_for_scope("relative/name"), fs::current_path() / "relative/name");
  EXPECT_EQ(resolve_path_for_scope(""), fs::current_path());
}

TEST(ResolvePathPattern, ExpandsTheLeadingVariable) {
  TempDir dir;
  fs::path home = fs::canonical(dir.path());
  fs::create_directories(dir / "Downloads");
  fs::path temporary = *resolve_path_for_scope("/tmp");
  // The empty TMPDIR counts as not set: $TEMP gives the resolved /tmp below.
  ScopedEnv set_home("HOME", dir.path().c_str()), tmpdir("TMPDIR", ""),
      data("XDG_DATA_HOME", (dir / "data").c_str()), fonts("RAVU_FONT_DIR", nullptr);

  EXPECT_EQ(resolve_path_pattern("$HOME/**", "com.bostrel.zarno"), home.string() + "/**");
  EXPECT_EQ(resolve_path_pattern("$HOMEx", "id"), home.string() + "x");
  EXPECT_EQ(resolve_path_pattern("$DOWNLOAD/*.pdf", "id"),
            (home / "Downloads").string() + "/*.pdf");
  // Unlike $HOMEx above, this longer name isn't split after the known variable, so the pattern
  // comes back unchanged.
  EXPECT_EQ(resolve_path_pattern("$DOWNLOADS/x", "id"), "$DOWNLOADS/x");
  EXPECT_EQ(resolve_path_pattern("$TEMP/**", "id"), temporary.string() + "/**");
  EXPECT_EQ(resolve_path_pattern("$APPDATA/**", "com.bostrel.zarno"),
            (home / "data/com.bostrel.zarno").string() + "/**");
  EXPECT_EQ(resolve_path_pattern("$FONT", "id"), (home / "data/fonts").string());
  // The id becomes a directory name below the data directory, so one that would climb out of it
  // gives no pattern.
  EXPECT_EQ(resolve_path_pattern("$APPDATA/**", "../escape"), std::nullopt);
  fs::create_directory_symlink(dir / "Downloads", dir / "alias");
  // A link in a literal pattern stays as written; no variable is involved.
  EXPECT_EQ(resolve_path_pattern((dir / "alias/**").string(), "id"), (dir / "alias/**").string());
  EXPECT_EQ(resolve_path_pattern("", "id"), "");
  {
    ScopedEnv no_home("HOME", nullptr);
    EXPECT_EQ(resolve_path_pattern("$HOME/**", "id"), temporary.string() + "/**");
    // XDG_CONFIG_HOME is left as the surrounding environment has it, so the expected result
    // depends on it.
    EXPECT_EQ(resolve_path_pattern("$APPCONFIG", "id").has_value(),
              std::getenv("XDG_CONFIG_HOME") != nullptr);
  }
}

}  // namespace
}  // namespace ravu::security
