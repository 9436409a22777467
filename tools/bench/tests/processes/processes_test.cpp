#include "tools/bench/src/processes.hpp"

#include <algorithm>
#include <chrono>
#include <ranges>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/src/files.hpp"
#include "platform/tests/support/results.hpp"
#include "platform/tests/support/temp_dir.hpp"

namespace zarno::bench {
namespace {

using namespace std::chrono_literals;

// A program whose name holds a blank and a bracket, as the reading of /proc must bear, with a
// child that works and one that sleeps: the tree, its memory and its processor count them all.
TEST(Processes, CountTheWholeTreeOfAProgram) {
  TempDir place;
  auto program =
      must(start_child({"bash", "-c",
                        "printf 'odd) name' >/proc/$$/comm; sleep 30 & while :; do :; done & "
                        "echo \"$BENCH_WORD\"; wait"},
                       {{"BENCH_WORD", "started"}}, place.path() / "log"));
  std::vector<pid_t> tree;
  for (int attempt = 0; attempt < 100 && tree.size() < 3; ++attempt) {
    std::this_thread::sleep_for(20ms);
    tree = process_tree(program.pid());
  }
  EXPECT_EQ(tree.size(), 3u);
  EXPECT_EQ(tree.front(), program.pid());
  EXPECT_GT(resident_megabytes(program.pid()), 1.0);

  // The busy child's time is counted: it grows by a fifth of a second, however slowly a loaded
  // machine lets it run.
  const double before = processor_seconds(program.pid());
  double spent = 0;
  for (int attempt = 0; attempt < 300 && spent <= 0.2; ++attempt) {
    std::this_thread::sleep_for(100ms);
    spent = processor_seconds(program.pid()) - before;
  }
  EXPECT_GT(spent, 0.2);

  for (const auto pid : tree | std::views::drop(1)) kill(pid, SIGKILL);
  EXPECT_TRUE(program.wait(10s).has_value());
  EXPECT_TRUE(must(platform::files::read(place.path() / "log")).starts_with("started\n"));
}

TEST(Processes, AProgramThatCannotStartIsAnError) {
  TempDir place;
  EXPECT_FALSE(start_child({"/nonexistent/program"}, {}, place.path() / "log"));
}

}  // namespace
}  // namespace zarno::bench
