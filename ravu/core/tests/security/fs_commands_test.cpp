#include "ravu/core/security/fs_commands.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/src/files.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "ravu/core/tests/support/command_fixture.hpp"

namespace ravu::fs {
namespace {

namespace stdfs = std::filesystem;
using testing::answer;
using testing::path_argument;
using testing::refusal;

constexpr std::string_view denied = "Access denied by filesystem scope policy";

void put(const stdfs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string content(const stdfs::path& path) { return must(files::read(path)); }

// A scope directory of the window "main" and a directory outside it, in one temporary folder.
class FsCommands : public ::testing::Test {
 protected:
  FsCommands() {
    stdfs::create_directory(scope);
    stdfs::create_directory(outside);
    EXPECT_TRUE(register_commands(*commands.runtime));
    commands.allow("fs", scope);
  }

  std::string in(std::string_view name) const { return scope + "/" + std::string(name); }
  std::string out(std::string_view name) const { return outside + "/" + std::string(name); }

  CommandResult call(std::string command, json::Value arguments) {
    return commands.call(std::move(command), std::move(arguments));
  }
  CommandResult call(std::string command, std::string_view path) {
    return call(std::move(command), path_argument(path));
  }
  static json::Value with(json::Value arguments, std::string_view key, json::Value value) {
    arguments.as_object()[key] = std::move(value);
    return arguments;
  }

  platform::TempDir temp;
  std::string scope = (temp / "scope").native();
  std::string outside = (temp / "outside").native();
  testing::CommandFixture commands;
};

TEST_F(FsCommands, FilesWrittenInTheScopeReadBackAsTextAndAsBytes) {
  EXPECT_EQ(answer(call("fs:write_file", with(path_argument(in("note.txt")), "contents", "hé"))),
            json::Value("ok"));
  EXPECT_EQ(answer(call("fs:read_file", in("note.txt"))), json::Value("hé"));

  EXPECT_EQ(answer(call("fs:write_binary", with(path_argument(in("a.png")), "base64", "AAEC/w=="))),
            json::Value("ok"));
  EXPECT_EQ(content(in("a.png")), std::string("\x00\x01\x02\xff", 4));
  EXPECT_EQ(
      json::write(answer(call("fs:read_binary", in("a.png")))),
      R"({"path":")" + in("a.png") + R"(","mimeType":"image/png","size":4,"base64":"AAEC/w=="})");

  put(in("data.weird"), "x");
  EXPECT_EQ(answer(call("fs:read_binary", in("data.weird"))).at("mimeType"),
            json::Value("application/octet-stream"));
}

TEST_F(FsCommands, ArgumentsAreCheckedBeforeAnyPath) {
  put(in("five"), "12345");
  struct Case {
    std::string command;
    json::Value arguments;
    std::string error;
  } cases[] = {
      {"fs:read_file", json::Array{}, "Invalid arguments"},
      {"fs:read_file", json::Object{{"path", 5}}, "Invalid arguments"},
      {"fs:write_file", path_argument(in("x")), "Invalid arguments"},
      {"fs:read_binary", with(path_argument(in("five")), "maxBytes", 0),
       "maxBytes must be greater than zero"},
      {"fs:read_binary", with(path_argument(in("five")), "maxBytes", -1), "Invalid arguments"},
      {"fs:read_binary", with(path_argument(in("five")), "maxBytes", 1.5), "Invalid arguments"},
      {"fs:read_binary", with(path_argument(in("five")), "maxBytes", "5"), "Invalid arguments"},
      {"fs:read_binary", with(path_argument(in("five")), "maxBytes", 4),
       "Binary file exceeds maxBytes limit"},
      {"fs:write_binary", with(path_argument(in("five")), "base64", "AAE"), "Invalid base64 data"},
      {"fs:read_file", path_argument(in("missing")), "Path does not exist or cannot be resolved"},
  };
  for (auto& [command, arguments, error] : cases) {
    EXPECT_EQ(refusal(call(command, arguments)), error) << command << " " << json::write(arguments);
  }
  EXPECT_EQ(content(in("five")), "12345") << "a refused write leaves the file untouched";
  EXPECT_EQ(
      answer(call("fs:read_binary", with(path_argument(in("five")), "maxBytes", 5))).at("size"),
      json::Value(5));
  EXPECT_EQ(answer(call("fs:read_binary", with(path_argument(in("five")), "maxBytes", nullptr)))
                .at("size"),
            json::Value(5));
}

TEST_F(FsCommands, TextIsReadUpToTenMebibytesOfValidUtf8) {
  put(in("limit.txt"), std::string(max_text_bytes, 'a'));
  EXPECT_EQ(answer(call("fs:read_file", in("limit.txt"))).as_string().size(), max_text_bytes);
  put(in("over.txt"), std::string(max_text_bytes + 1, 'a'));
  EXPECT_EQ(refusal(call("fs:read_file", in("over.txt"))), "Failed to read file: StreamTooLong");
  put(in("latin1.txt"), "caf\xe9");
  EXPECT_TRUE(refusal(call("fs:read_file", in("latin1.txt"))).starts_with("Failed to read file: "));
}

TEST_F(FsCommands, PathsOutsideTheScopeOrWithTraversalAreRefused) {
  put(out("secret"), "s");
  stdfs::create_directory(in("sub"));
  put(in("inside"), "i");
  for (const auto& command :
       {"fs:read_file", "fs:read_binary", "fs:stat", "fs:read_dir", "fs:remove", "fs:exists"}) {
    EXPECT_EQ(refusal(call(command, out("secret"))), denied) << command;
  }
  EXPECT_EQ(refusal(call("fs:read_file", in("sub/../inside"))), denied);
  stdfs::create_directory(in("%2e%2e"));
  put(in("%2e%2e/f"), "f");
  EXPECT_EQ(refusal(call("fs:read_file", in("%2e%2e/f"))), denied) << "an encoded traversal";
  EXPECT_EQ(refusal(call("fs:write_file", with(path_argument(out("new")), "contents", "x"))),
            denied);
  EXPECT_EQ(refusal(call("fs:mkdir", out("made"))), denied);
  EXPECT_FALSE(stdfs::exists(out("new")));
  EXPECT_EQ(answer(call("fs:exists", out("missing"))), json::Value(false))
      << "a missing path is not examined against the scope";
  EXPECT_EQ(answer(call("fs:exists", in("inside"))), json::Value(true));
  EXPECT_EQ(content(out("secret")), "s");
}

TEST_F(FsCommands, CommandsOutsideARequestOrFromAnotherWindowAreRefused) {
  put(in("inside"), "i");
  EXPECT_EQ(refusal(read_file(path_argument(in("inside")))), denied);
  auto other = commands.runtime->open("other", nullptr);
  commands.security->add_window_permission("other", {.identifier = "all", .allowed = {"*"}});
  EXPECT_EQ(refusal(commands.call_as(other, "fs:read_file", path_argument(in("inside")))), denied);
}

TEST_F(FsCommands, AWriteThroughALinkThatLeavesTheScopeIsRefused) {
  put(out("target"), "original");
  stdfs::create_symlink(out("target"), in("escape"));
  stdfs::create_directory_symlink(outside, in("escape-dir"));
  EXPECT_EQ(refusal(call("fs:write_file", with(path_argument(in("escape")), "contents", "x"))),
            denied);
  EXPECT_EQ(
      refusal(call("fs:write_binary", with(path_argument(in("escape-dir/new")), "base64", "eA=="))),
      denied);
  EXPECT_EQ(refusal(call("fs:mkdir", in("escape-dir/made"))), denied);
  EXPECT_EQ(content(out("target")), "original");
  EXPECT_FALSE(stdfs::exists(out("new")));
  EXPECT_FALSE(stdfs::exists(out("made")));

  stdfs::create_symlink(in("nothing"), in("dangling"));
  EXPECT_EQ(refusal(call("fs:write_file", with(path_argument(in("dangling")), "contents", "x"))),
            "Cannot resolve path: parent directory does not exist or is inaccessible");
  EXPECT_FALSE(stdfs::exists(in("nothing")));
  auto missing_parent = call("fs:write_file", with(path_argument(in("no/dir/f")), "contents", "x"));
  EXPECT_TRUE(refusal(missing_parent).starts_with("Failed to create file: No such file"));
  EXPECT_FALSE(stdfs::exists(in("no")));
}

TEST_F(FsCommands, RemoveTakesALinkItselfAndNeverItsTarget) {
  put(in("kept"), "k");
  put(out("far"), "f");
  stdfs::create_symlink(in("kept"), in("near-link"));
  stdfs::create_symlink(out("far"), in("far-link"));
  stdfs::create_symlink(in("gone"), in("dangling"));
  for (const auto& link : {"near-link", "far-link", "dangling"}) {
    EXPECT_EQ(answer(call("fs:remove", in(link))), json::Value("ok")) << link;
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(in(link)))) << link;
  }
  EXPECT_EQ(content(in("kept")), "k");
  EXPECT_EQ(content(out("far")), "f");

  // A link that lies outside the scope is judged where it lies, not by what it points to.
  stdfs::create_symlink(in("kept"), out("into-scope"));
  EXPECT_EQ(refusal(call("fs:remove", out("into-scope"))), denied);
  EXPECT_TRUE(stdfs::is_symlink(out("into-scope")));

  stdfs::create_directories(in("tree/deep"));
  put(in("tree/deep/leaf"), "l");
  EXPECT_EQ(answer(call("fs:remove", in("tree"))), json::Value("ok"));
  EXPECT_FALSE(stdfs::exists(in("tree")));
}

TEST_F(FsCommands, ListingsStatsAndDirectoriesReportTheirKinds) {
  put(in("file"), "abc");
  stdfs::create_directory(in("dir"));
  put(out("far"), "f");
  stdfs::create_symlink(in("file"), in("near"));
  stdfs::create_symlink(out("far"), in("far"));
  stdfs::create_symlink(in("nothing"), in("dangling"));
  auto listing = answer(call("fs:read_dir", scope)).as_array();
  std::vector<std::string> seen;
  for (const auto& entry : listing) {
    seen.push_back(std::format("{}={}", std::string_view(entry.at("name").as_string()),
                               std::string_view(entry.at("kind").as_string())));
  }
  std::ranges::sort(seen);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"dangling=symlink_restricted", "dir=directory",
                                      "far=symlink_restricted", "file=file", "near=symlink"}));

  put(in("latin\xe9"), "");
  EXPECT_EQ(refusal(call("fs:read_file", in("latin\xe9"))), "Resolved path is not valid UTF-8");
  auto named = answer(call("fs:read_dir", scope)).as_array();
  EXPECT_TRUE(std::ranges::any_of(
      named, [](const json::Value& entry) { return entry.at("name") == "latin\uFFFD"; }));

  EXPECT_EQ(json::write(answer(call("fs:stat", in("near")))), R"({"size":3,"kind":"file"})");
  stdfs::create_directory_symlink(in("dir"), in("dir-link"));
  EXPECT_EQ(answer(call("fs:stat", in("dir-link"))).at("kind"), json::Value("directory"));

  EXPECT_EQ(answer(call("fs:mkdir", in("a/b/c"))), json::Value("ok"));
  EXPECT_EQ(answer(call("fs:mkdir", in("a/b/c"))), json::Value("ok"));
  EXPECT_TRUE(stdfs::is_directory(in("a/b/c")));
}

TEST_F(FsCommands, ADialogsChosenPathAndOnlyThatBecomesReadable) {
  put(out("chosen"), "picked");
  put(out("beside"), "not picked");
  commands.security->grant_dialog_files(commands.main, security::DialogFileAccess::read,
                                        std::vector<std::string>{out("chosen")});
  EXPECT_EQ(answer(call("fs:read_file", out("chosen"))), json::Value("picked"));
  EXPECT_EQ(refusal(call("fs:read_file", out("beside"))), denied);
  EXPECT_EQ(refusal(call("fs:write_file", with(path_argument(out("chosen")), "contents", "x"))),
            denied)
      << "a file picked to open is not granted for writing";
  EXPECT_EQ(refusal(call("fs:stat", out("chosen"))), denied) << "scope-only commands";

  commands.runtime->close_window("main");
  auto reopened = commands.runtime->open("main", nullptr);
  EXPECT_EQ(refusal(commands.call_as(reopened, "fs:read_file", path_argument(out("chosen")))),
            denied)
      << "the grant belongs to the page that opened the dialog";
}

TEST_F(FsCommands, ASaveDialogsPathCanBeWrittenButNotReadRemovedOrMadeADirectory) {
  commands.security->grant_dialog_files(commands.main, security::DialogFileAccess::write,
                                        std::vector<std::string>{out("saved.bin")});
  EXPECT_EQ(
      answer(call("fs:write_binary", with(path_argument(out("saved.bin")), "base64", "eHk="))),
      json::Value("ok"));
  EXPECT_EQ(content(out("saved.bin")), "xy");
  EXPECT_EQ(refusal(call("fs:read_file", out("saved.bin"))), denied);
  EXPECT_EQ(refusal(call("fs:remove", out("saved.bin"))), denied);
  stdfs::remove(out("saved.bin"));
  EXPECT_EQ(refusal(call("fs:mkdir", out("saved.bin"))), denied);
}

TEST(FsPermissions, ReadWriteAndDenyWriteCoverTheNineCommands) {
  auto descriptors = permission_descriptors();
  ASSERT_EQ(descriptors.size(), 3u);
  EXPECT_EQ(descriptors[0].identifier, "fs:allow-read");
  EXPECT_EQ(descriptors[1].identifier, "fs:allow-write");
  EXPECT_EQ(descriptors[2].identifier, "fs:deny-write");
  EXPECT_EQ(descriptors[1].allowed, descriptors[2].denied);
  EXPECT_EQ(descriptors[0].allowed.size() + descriptors[1].allowed.size(), command_names.size());
  for (const auto& descriptor : descriptors) EXPECT_EQ(descriptor.kind(), "fs");
}

}  // namespace
}  // namespace ravu::fs
