// What the program prints over a healthy life: starts, a spell with the service stopped, a walk
// through its places at every width, and quits. Nothing in it is an error or calls for a warning
// but being offline, which is said once when it begins and once when it ends; no line comes back
// at each retry.

#include <chrono>
#include <map>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program/desktop.hpp"

namespace zarno {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kOffline =
    "WARN  mail mirror: offline: the hosted service cannot be reached; retrying";
constexpr std::string_view kOnline =
    "INFO  mail mirror: online: the hosted service is reachable again";

// The program's lines without the time of a log line, so that a line said twice reads the same.
std::vector<std::string> lines_of(const std::string& errors) {
  std::vector<std::string> lines;
  std::istringstream in(errors);
  for (std::string line; std::getline(in, line);) {
    // "2026-12-30T10:55:03.709Z ERROR ..." loses its time; other lines stay as they are.
    if (line.size() > 25 && line[4] == '-' && line[10] == 'T' && line[24] == ' ') line.erase(0, 25);
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

long count_starting(const std::vector<std::string>& lines, std::string_view start) {
  return std::ranges::count_if(lines, [&](const auto& line) { return line.starts_with(start); });
}

TEST(ProgramLog, AHealthyLifeSaysOnlyThatItWentOfflineAndCameBackAndNothingAtEachRetry) {
  // As the demo has, a session bus of its own: without one the toolkit warns at every start.
  Desktop desktop({.session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  desktop.stop_service();
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return count_starting(lines_of(desktop.errors()), kOffline) > 0; }, 30s))
      << desktop.errors();
  // The follower retries every 2 seconds at most: several retries fall in this spell.
  std::this_thread::sleep_for(8s);
  ASSERT_TRUE(desktop.start_service());
  ASSERT_TRUE(Desktop::wait_for(
      [&] { return count_starting(lines_of(desktop.errors()), kOnline) > 0; }, 30s))
      << desktop.errors();
  EXPECT_EQ(desktop.quit(), 0);
  // A quit races the event streams' ends against the window's close; each round gives it a
  // chance to show, and a start that restores the window's place says nothing about it either.
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    EXPECT_EQ(desktop.quit(), 0);
  }

  const auto said = desktop.errors();
  const auto lines = lines_of(said);
  EXPECT_EQ(count_starting(lines, kOffline), 1) << said;
  EXPECT_EQ(count_starting(lines, kOnline), 1) << said;
  std::map<std::string, int> times;
  for (const auto& line : lines) {
    // No error, no warning but the offline one, and none of the toolkit's own messages.
    EXPECT_TRUE(line.starts_with("INFO ") || line.starts_with(kOffline)) << line;
    ++times[line];
  }
  // Each launch and each quitting launch says its own "clean shutdown"; nothing else comes back.
  for (const auto& [line, count] : times) {
    if (line != "INFO  ravu: clean shutdown") EXPECT_EQ(count, 1) << line << "\n" << said;
  }
}

TEST(ProgramLog, ALaunchThatHandsAQuitOverLeavesTheRunningInstancesDataAlone) {
  // The quitting launch once opened the same copy as the instance that runs, and the writes of
  // the compose window that the quit closes failed now and then under it ("disk I/O error");
  // each round gives that a chance to show.
  Desktop desktop({.session_bus = true});
  for (int round = 0; round < 10; ++round) {
    ASSERT_TRUE(desktop.launch()) << desktop.errors();
    desktop.keys("c");
    ASSERT_FALSE(desktop.window("^New message$").empty()) << desktop.errors();
    std::this_thread::sleep_for(1s);
    desktop.type("elliot@hartwoodworks.example");
    desktop.keys("Tab Tab Tab");
    desktop.type("Left open");
    EXPECT_EQ(desktop.quit(), 0);
  }
  for (const auto& line : lines_of(desktop.errors())) {
    EXPECT_FALSE(line.starts_with("ERROR ")) << line;
  }
}

// The places of the main window, the files grid among them, visited at widths from the smallest
// window to a wide one: the toolkit is never asked to fit a tile into less room than it needs,
// nor has anything else of its own to say.
TEST(ProgramLog, ThePlacesAtEveryWidthSayNothing) {
  Desktop desktop({.window_manager = true, .session_bus = true});
  ASSERT_TRUE(desktop.launch()) << desktop.errors();
  for (const auto& [width, height] :
       {std::pair(640, 480), std::pair(800, 600), std::pair(1100, 700), std::pair(1600, 1000)}) {
    EXPECT_TRUE(Desktop::wait_for(
        [&] {
          desktop.resize(width, height);
          std::this_thread::sleep_for(500ms);
          return desktop.size() == std::pair(width, height);
        },
        15s))
        << "the window stays away from " << width << "x" << height;
    desktop.settle();
    desktop.keys("Escape g f g i g f g s g f", 300ms);
    desktop.settle();
  }
  EXPECT_EQ(desktop.quit(), 0);
  for (const auto& line : lines_of(desktop.errors())) {
    EXPECT_TRUE(line.starts_with("INFO ")) << line;
  }
}

}  // namespace
}  // namespace zarno
