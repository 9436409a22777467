// The desktop's engine on a data directory that fills up or that it may not write: a clear
// message, and nothing already stored is lost. The faults are real: a small file system of the
// engine's own, and a read-only bind of its data directory, in a sandbox.

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <format>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/src/files.hpp"
#include "platform/src/percent.hpp"
#include "tests/faults/engine_host.hpp"
#include "tests/program/desktop.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> sandbox(std::vector<std::string> binds) {
  std::vector<std::string> command{
      "bwrap", "--die-with-parent", "--bind", "/", "/", "--dev", "/dev", "--proc", "/proc"};
  command.insert(command.end(), binds.begin(), binds.end());
  return command;
}

// The process that the sandbox started, whose file system view holds the sandbox's mounts.
pid_t sandboxed(pid_t sandbox) {
  const auto children =
      platform::files::read(std::format("/proc/{0}/task/{0}/children", sandbox)).value_or("");
  return children.empty() ? -1 : std::stoi(children);
}

// Writes zeros to the file until the file system is full.
void fill(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << file;
  const std::string zeros(1 << 20, '\0');
  while (::write(fd, zeros.data(), zeros.size()) > 0) {
  }
  EXPECT_EQ(errno, ENOSPC);
  ::close(fd);
}

std::string thread_path(Desktop& desktop, std::string_view view, std::size_t index) {
  const auto rows = desktop.get(std::format("/workflow/views/{}", view)).at("rows").as_array();
  return "/threads/" +
         percent::encode(rows.at(index).at("message_id").as_string(), percent::segment);
}

bool pinned(const json::Value& thread) {
  const auto* fields = thread.if_object();
  const auto* pin = fields ? fields->if_contains("pinned") : nullptr;
  return pin != nullptr && pin->as_bool();
}

TEST(StorageFaults, AFullDiskRefusesAGestureWithAClearMessageAndKeepsWhatWasStored) {
  Desktop desktop({.display = false});
  const auto data = desktop.home() / "data";
  const auto prepared = desktop.home() / "prepared";
  std::filesystem::copy(data, prepared, std::filesystem::copy_options::recursive);
  // A file system of 64 MiB for the data directory, filled with the prepared sign-in first.
  EngineHost host(desktop,
                  sandbox({"--size", "67108864", "--tmpfs", data.string(), "sh", "-c",
                           R"(cp -a "$0"/. "$1" && exec "$2")", prepared.string(), data.string()}));
  ASSERT_TRUE(host.start()) << host.errors();
  const auto first = thread_path(desktop, "inbox", 0);
  const auto second = thread_path(desktop, "inbox", 1);
  ASSERT_TRUE(host.request("POST", first + "/pin")->ok());

  const auto filler = std::filesystem::path(std::format("/proc/{}/root", sandboxed(host.pid()))) /
                      data.relative_path() / "filler";
  fill(filler);
  // Pages that the store already holds take a few more writes; the next one that needs space
  // fails.
  bool pin = true;
  std::optional<EngineHost::Answer> refused;
  for (int tries = 0; tries < 500 && !refused; ++tries) {
    auto answer = host.request("POST", second + (pin ? "/pin" : "/unpin"));
    ASSERT_TRUE(answer) << host.errors();
    if (answer->ok()) {
      pin = !pin;
    } else {
      refused = answer;
    }
  }
  ASSERT_TRUE(refused) << "no gesture failed on the full disk";
  EXPECT_EQ(refused->status, 500);
  EXPECT_EQ(refused->body, R"({"error":"database or disk is full"})");
  EXPECT_TRUE(pinned(host.get(first).json()));
  EXPECT_EQ(pinned(host.get(second).json()), !pin) << "the last accepted gesture holds";

  std::filesystem::remove(filler);
  EXPECT_TRUE(host.request("POST", second + "/pin")->ok());
  EXPECT_TRUE(pinned(host.get(first).json()));
  EXPECT_TRUE(pinned(host.get(second).json()));
  EXPECT_TRUE(Desktop::wait_for(
      [&] { return pinned(desktop.get(first)) && pinned(desktop.get(second)); }, 30s))
      << host.errors();
}

TEST(StorageFaults, AReadOnlyDataDirectoryStopsTheStartWithAClearMessageAndKeepsTheMail) {
  Desktop desktop({.display = false});
  const auto data = desktop.home() / "data";
  const auto thread = thread_path(desktop, "inbox", 0);
  {
    EngineHost host(desktop);
    ASSERT_TRUE(host.start()) << host.errors();
    ASSERT_TRUE(host.request("POST", thread + "/pin")->ok());
    EXPECT_EQ(host.stop(), 0);
  }

  EngineHost locked(desktop, sandbox({"--ro-bind", data.string(), data.string()}));
  EXPECT_FALSE(locked.start());
  EXPECT_EQ(locked.errors(),
            std::format("Error: write in {}: Read-only file system (os error 30)\n",
                        quoted(desktop.data().string())));

  EngineHost again(desktop);
  ASSERT_TRUE(again.start()) << again.errors();
  EXPECT_TRUE(pinned(again.get(thread).json()));
}

}  // namespace
}  // namespace zarno
