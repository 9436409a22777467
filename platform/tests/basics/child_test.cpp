#include "platform/tests/support/child.hpp"

#include <chrono>
#include <format>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Whether the process runs: neither gone nor a zombie waiting for whoever adopted it.
bool alive(pid_t pid) {
  std::ifstream stat(std::format("/proc/{}/stat", pid));
  std::string id, name, state;
  return stat >> id >> name >> state && state != "Z";
}

// A leader that leaves a sleeper running in its group (holding none of the test's descriptors),
// and has ended and been waited for.
TEST(Child, ItsEndKillsWhatTheLeaderLeftInItsGroupEvenAfterAMove) {
  TempDir folder;
  std::optional<Child> leader =
      must(Child::start({"sh", "-c", "sleep 600 </dev/null >/dev/null 2>&1 & echo $!"},
                        {.streams = {{.child = 1, .file = folder / "sleeper"}}, .group = true}));
  ASSERT_EQ(exit_code(leader->wait()), 0);
  pid_t sleeper = 0;
  ASSERT_TRUE(std::ifstream(folder / "sleeper") >> sleeper);
  {
    Child holder = std::move(*leader);
    leader.reset();
    EXPECT_TRUE(alive(sleeper));
  }
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (alive(sleeper) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(alive(sleeper));
}

}  // namespace
}  // namespace platform
