/*
 * Exercises the private folder and the opening and saving of attachments against real temporary
 * directories. A test desk supplies the attachment's bytes as a base64 reply and passes the
 * window's commands to FileCommands, which answers them and does the actual write. The tests then
 * look at the disk and at the last command sent. Replies and the answer function must be set on
 * the desk before a task is run.
 */
#include "src/main_view/batch/files.hpp"

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/src/base64.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"
#include "tests/support/desk.hpp"

namespace zarno::main_view::files {
namespace {

namespace fs = std::filesystem;

// lstat looks at the entry itself and does not follow a symlink. The mask keeps setuid, setgid and
// sticky beside the permission bits, so a match with 0700 means those are clear too.
unsigned mode_of(const fs::path& path) {
  struct stat status{};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

TEST(PrivateFolder, IsMadeForThisUserAlone) {
  TempDir dir;
  const auto made = dir / "zarno";
  must(private_folder(made.string()));
  EXPECT_EQ(mode_of(made), 0700u);

  // A folder left open by an earlier version is closed up again.
  fs::permissions(made, fs::perms::all);
  must(private_folder(made.string()));
  EXPECT_EQ(mode_of(made), 0700u);
}

TEST(PrivateFolder, RefusesALinkOrAFileInItsPlace) {
  TempDir dir;
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", dir / "linked");
  EXPECT_EQ(must_fail(private_folder((dir / "linked").string())).text(),
            (dir / "linked").string() + " is not a folder of its own");
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(private_folder((dir / "file").string()));
}

// The window's file commands as the framework answers them, writing into the real folder.
struct FileCommands {
  TempDir dir;
  // Built from `dir`, which must therefore be declared first. It ends in a slash, so the path
  // comparison in the open test holds only if joining does not double it.
  std::string temp = dir.path().string() + "/";
  std::optional<std::string> chosen;

  // The lambda is a coroutine, so its captures live in the closure, which must stay alive until
  // the task ends; the desk holds it. It captures `this`, so the FileCommands object must outlive
  // the run as well.
  client::Desk::Answer answer() {
    return [this](std::string command,
                  json::Value arguments) -> async::Task<std::expected<json::Value, std::string>> {
      if (command == "os:tempdir") co_return json::Value(temp);
      // Acknowledged without touching the disk, so the folder the open test finds was made by the
      // code under test, not by this answer.
      if (command == "fs:mkdir" || command == "opener:open") co_return json::Value(nullptr);
      if (command == "dialog:save") {
        // Null stands for a dismissed dialog.
        co_return chosen ? json::Value(*chosen) : json::Value(nullptr);
      }
      if (command == "fs:write_binary") {
        std::ofstream(std::string(arguments.at("path").get_string()), std::ios::binary)
            << base64::decode(arguments.at("base64").get_string()).value();
        co_return json::Value(nullptr);
      }
      co_return std::unexpected("unexpected " + command);
    };
  }
};

// The explicit length keeps the leading zero byte, where a plain C string would end: 2 bytes,
// `PK`, 2 more bytes and the 6 characters of ` bytes` make 12.
const std::string kBytes("\x00\xffPK\x03\x04 bytes", 12);

void serve_part(client::Desk& desk) {
  desk.sign_in();
  desk.copies = desk.ready = desk.router = true;
  desk.local_replies = {
      {.status = 200, .body = json::String(base64::encode(kBytes)), .binary = {{"x/y", 12}}}};
}

TEST(OpenAttachment, WritesItIntoThePrivateFolderUnderASafeName) {
  client::Desk desk;
  serve_part(desk);
  FileCommands commands;
  desk.answer = commands.answer();
  const model::FileRow file{.message_id = "m1", .part_id = "2", .filename = "../../.bashrc"};
  must(desk.run(open(file, desk.client())));
  const auto folder = commands.dir / "zarno";
  EXPECT_EQ(mode_of(folder), 0700u);
  // Slashes become underscores and the leading dots go, so `../../.bashrc` ends up as one name
  // inside the folder instead of climbing out of it.
  std::ifstream written(folder / "_.._.bashrc", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), kBytes);
  EXPECT_EQ(desk.sent.back().first, "opener:open");
  EXPECT_EQ(desk.sent.back().second.at("target").get_string(), (folder / "_.._.bashrc").string());
}

TEST(OpenAttachment, WritesNothingWhereAnotherHasPutALink) {
  client::Desk desk;
  serve_part(desk);
  FileCommands commands;
  desk.answer = commands.answer();
  TempDir trap;
  // The link sits exactly where the private folder would be made, so anything written through it
  // would show up in `trap`.
  fs::create_directory_symlink(trap.path(), commands.dir / "zarno");
  const model::FileRow file{.message_id = "m1", .part_id = "2", .filename = "a.txt"};
  EXPECT_TRUE(must_fail(desk.run(open(file, desk.client())))
                  .text()
                  .ends_with("is not a folder of its own"));
  EXPECT_TRUE(fs::is_empty(trap.path()));
}

TEST(SaveAttachment, WritesWhereTheMemberChoseUnderTheNameChosenOrNothingWhenDismissed) {
  FileCommands commands;
  {
    client::Desk desk;
    serve_part(desk);
    desk.answer = commands.answer();
    // Nothing has been chosen yet, so the dialog is dismissed and the run stops there; that leaves
    // the dialog command as the last one sent, whose `defaultPath` is read below.
    EXPECT_TRUE(must_fail(desk.run(save({.message_id = "m1", .part_id = "2"}, desk.client())))
                    .is<client::ApiError::Cancelled>());
    // The chooser opens in a folder of the member's own (their downloads, else home) on the
    // attachment's safe name, not on a bare name that starts it in the process's working folder.
    const fs::path offered(std::string(desk.sent.back().second.at("defaultPath").get_string()));
    // The file row has no filename here, so the fallback name is offered.
    EXPECT_EQ(offered.filename(), "attachment");
    EXPECT_TRUE(offered.is_absolute()) << offered;
    EXPECT_TRUE(fs::is_directory(offered.parent_path())) << offered;
    EXPECT_NE(offered.parent_path(), fs::current_path()) << offered;
  }
  client::Desk desk;
  serve_part(desk);
  // The answer reads `chosen` through its pointer when the dialog is asked for, so it has to be
  // set before the run.
  commands.chosen = (commands.dir / "kept.bin").string();
  desk.answer = commands.answer();
  // Renamed in the dialog: the name given back, which the notice shows, is the one written.
  EXPECT_EQ(
      must(desk.run(save({.message_id = "m1", .part_id = "2", .filename = "lease-renewal.pdf"},
                         desk.client()))),
      "kept.bin");
  std::ifstream written(*commands.chosen, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), kBytes);
}

}  // namespace
}  // namespace zarno::main_view::files
