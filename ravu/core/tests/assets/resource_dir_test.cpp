/*
 * Checks that a program's resource directory is derived from its path, with `bin/NAME` leading to
 * `share/NAME` under the same prefix, and that the web view origin is put into the environment.
 */
#include "ravu/core/assets/resource_dir.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "platform/tests/support/temp_dir.hpp"

namespace ravu::resource_dir {
namespace {

namespace stdfs = std::filesystem;

TEST(ResourceDir, AProgramInBinFindsItsShareDirectory) {
  platform::TempDir prefix;
  stdfs::create_directories(prefix / "bin");
  stdfs::create_directories(prefix / "share/zarno");
  stdfs::create_directories(prefix / "libexec");
  // Only directories were created, so the program file itself need not exist.
  EXPECT_EQ(resource_dir_for(prefix / "bin/zarno"), prefix / "share/zarno");
  EXPECT_FALSE(resource_dir_for(prefix / "bin/other")) << "no share directory of that name";
  EXPECT_FALSE(resource_dir_for(prefix / "libexec/zarno")) << "not in a directory named bin";
}

TEST(ResourceDir, TheWebViewOriginIsAlwaysExported) {
  ::unsetenv("RAVU_WEBVIEW_ORIGIN");
  // The variable was cleared just before, so the value read next must come from this call.
  export_env();
  EXPECT_STREQ(std::getenv("RAVU_WEBVIEW_ORIGIN"), "ravu://app");
}

}  // namespace
}  // namespace ravu::resource_dir
