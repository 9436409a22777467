/*
 * Drives the command that turns a file path into a URL of the local asset registry, through a
 * command runtime and once by a direct call. The fixture builds a scope directory with one file,
 * puts a second file beside it, and registers the command with a callback that yields the
 * registry. The tests then follow a URL back to its path in the registry and check the text of
 * each refusal.
 */
#include "ravu/core/assets/local_asset.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/tests/support/command_fixture.hpp"

namespace ravu::local_asset {
namespace {

namespace stdfs = std::filesystem;
using testing::answer;
using testing::path_argument;
using testing::refusal;

// The command on a registry of its own, with the "asset" scope of "main" on one directory.
class ConvertFileSrc : public ::testing::Test {
 protected:
  ConvertFileSrc() {
    stdfs::create_directory(scope);
    std::ofstream(scope / "photo.png") << "png";
    std::ofstream(temp / "outside.png") << "png";
    // The callback reads `available` when it runs, not at registration, so a test can take the
    // registry away later.
    EXPECT_TRUE(
        register_command(*commands.runtime, [this] { return available ? &registry : nullptr; }));
    commands.allow("asset", scope.native());
  }

  runtime::CommandResult convert(json::Value arguments) {
    return commands.call(std::string(command_name), std::move(arguments));
  }

  platform::TempDir temp;
  // Must stay below `temp`: members are built in declaration order and this one starts from it.
  stdfs::path scope = temp / "scope";
  Registry registry;
  bool available = true;
  testing::CommandFixture commands;
};

TEST_F(ConvertFileSrc, AFileInTheScopeGetsAFreshUrlEachTime) {
  auto first = answer(convert(path_argument((scope / "photo.png").native())));
  auto second = answer(convert(path_argument((scope / "photo.png").native())));
  ASSERT_TRUE(first.is_string() && second.is_string());
  EXPECT_NE(first, second);
  std::string_view url = first.as_string();
  ASSERT_TRUE(url.starts_with(url_prefix)) << url;
  // Without its prefix the URL is the bare id the registry looks up.
  EXPECT_EQ(registry.resolve(url.substr(url_prefix.size())), scope / "photo.png");
  EXPECT_FALSE(registry.resolve("0123456789abcdef0123456789abcdef"));
  EXPECT_FALSE(registry.resolve("not an id"));
}

TEST_F(ConvertFileSrc, RefusalsNameTheirReason) {
  // The link lies inside the scope and its target outside. `sub` has to exist so that
  // `sub/../photo.png` names a real file in the scope; its refusal then comes from the `..` and
  // not from a missing file.
  stdfs::create_symlink(temp / "outside.png", scope / "link.png");
  stdfs::create_directory(scope / "sub");
  struct Case {
    json::Value arguments;
    std::string_view error;
  } cases[] = {
      {json::Array{}, "Invalid arguments"},
      {json::Object{{"path", 1}}, "Invalid path"},
      {path_argument("scope/photo.png"), "Local asset path must be absolute"},
      {path_argument((scope / "missing.png").native()), "Local asset path not found"},
      {path_argument((temp / "outside.png").native()), "Local asset path denied by scope policy"},
      {path_argument((scope / "link.png").native()), "Local asset path denied by scope policy"},
      {path_argument((scope / "sub/../photo.png").native()),
       "Local asset path denied by scope policy"},
  };
  for (auto& [arguments, error] : cases) {
    EXPECT_EQ(refusal(convert(arguments)), error) << json::write(arguments);
  }
  // The command stays registered and the path is one the scope allows, so only the null registry
  // can cause this refusal.
  available = false;
  EXPECT_EQ(refusal(convert(path_argument((scope / "photo.png").native()))), "App unavailable");
  EXPECT_EQ(refusal(convert_file_src(registry, path_argument((scope / "photo.png").native()))),
            "Local asset path denied by scope policy")
      << "outside a request there is no caller to check";
}

}  // namespace
}  // namespace ravu::local_asset
