/*
 * Compares the asset table with the files under "web", then resolves two addresses through it. The
 * folder is found relative to the working directory, so the tests must run from the one that holds
 * it.
 */
#include "web/asset_table.hpp"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "platform/tests/support/results.hpp"
#include "ravu/core/assets/protocol.hpp"

namespace zarno::web {
namespace {

namespace stdfs = std::filesystem;

TEST(AssetTable, HoldsEveryFileOfTheWebFolderInPathOrder) {
  std::vector<std::string> on_disk;
  for (const auto& entry : stdfs::recursive_directory_iterator("web")) {
    if (entry.is_regular_file()) {
      on_disk.push_back("/" + stdfs::relative(entry.path(), "web").generic_string());
    }
  }
  // Directory iteration has no set order, so only this side is sorted; the table has to be in
  // order already.
  std::ranges::sort(on_disk);
  std::vector<std::string> listed;
  for (const auto& record : asset_table()) {
    listed.emplace_back(record.path);
    // The listed path starts with a slash, so "/favicon.svg" is read from "web/favicon.svg".
    EXPECT_EQ(record.bytes, must(files::read("web" + listed.back()))) << record.path;
  }
  EXPECT_EQ(listed, on_disk);
}

TEST(AssetTable, ServesTheStartPageAndTheIconWithTheirTypes) {
  ravu::ffi_asset::ResolutionContext context{.assets = asset_table()};
  auto page = ravu::ffi_asset::resolve("ravu://app/", context);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->mime_type, "text/html");
  EXPECT_NE(page->bytes().find("<title>zarno</title>"), std::string_view::npos);
  auto icon = ravu::ffi_asset::resolve("ravu://app/favicon.svg", context);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->mime_type, "image/svg+xml");
}

}  // namespace
}  // namespace zarno::web
