#include "platform/src/async/time.hpp"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"

namespace platform::async {
namespace {

using namespace std::chrono_literals;

class ManualTime : public ::testing::Test {
 protected:
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Runtime runtime{{.name = "time", .threads = 0, .clock = clock}};
};

TEST_F(ManualTime, AdvanceWakesDueSleepersEarliestFirst) {
  auto scenario = [](std::shared_ptr<ManualClock> clock) -> Task<std::vector<std::string>> {
    std::vector<std::string> woke;
    auto sleeper = [](Clock::Duration nap, std::string name,
                      std::vector<std::string>* log) -> Task<void> {
      co_await sleep(nap);
      log->push_back(name);
    };
    auto late = spawn(sleeper(30s, "late", &woke));
    auto early = spawn(sleeper(10s, "early", &woke));
    auto tied = spawn(sleeper(10s, "tied", &woke));
    co_await clock->until_sleepers(3);
    clock->advance(9s);
    co_await yield_now();
    woke.push_back("9s");
    clock->advance(25s);
    co_await late;
    co_await early;
    co_await tied;
    co_return woke;
  };
  EXPECT_EQ(runtime.block_on(scenario(clock)),
            (std::vector<std::string>{"9s", "early", "tied", "late"}));
  EXPECT_EQ(clock->now().time_since_epoch(), 34s);
}

TEST_F(ManualTime, TimeoutGivesTheValueOrTimedOut) {
  auto slow = []() -> Task<Result<int>> {
    co_await sleep(1h);
    co_return 1;
  };
  auto scenario = [](std::shared_ptr<ManualClock> clock, Task<Result<int>> work) -> Task<Error> {
    auto limited = spawn(timeout(5s, std::move(work)));
    co_await clock->until_sleepers(2);
    clock->advance(5s);
    auto outcome = co_await limited;
    co_return outcome.error();
  };
  const Error error = runtime.block_on(scenario(clock, slow()));
  EXPECT_TRUE(error.is(AsyncError::timed_out));
  EXPECT_EQ(error.text(), "timed out");
  EXPECT_EQ(clock->sleepers(), 0u) << "the cancelled work left its sleep";

  auto quick = []() -> Task<Result<int>> { co_return 7; };
  auto direct = [](Task<Result<int>> work) -> Task<Result<int>> {
    co_return co_await timeout(5s, std::move(work));
  };
  EXPECT_EQ(must(runtime.block_on(direct(quick()))), 7);
}

TEST_F(ManualTime, AbortedSleeperLeavesTheClock) {
  auto scenario = [](std::shared_ptr<ManualClock> clock) -> Task<std::size_t> {
    auto napping = spawn(sleep(1min));
    co_await clock->until_sleepers(1);
    co_await napping.abort_and_wait();
    co_return clock->sleepers();
  };
  EXPECT_EQ(runtime.block_on(scenario(clock)), 0u);
}

TEST(FirstOf, GivesTheFirstAndCancelsTheOther) {
  Runtime runtime({.name = "race", .threads = 2});
  auto scenario = []() -> Task<std::size_t> {
    auto never = []() -> Task<int> {
      co_await sleep(24h);
      co_return 0;
    };
    auto now = []() -> Task<std::string> { co_return "now"; };
    auto outcome = co_await first_of(never(), now());
    co_return outcome.index();
  };
  EXPECT_EQ(runtime.block_on(scenario()), 1u);
}

TEST(Join, GivesBothValuesOrTheFirstFailureAfterCancellingTheOther) {
  Runtime runtime({.name = "join", .threads = 2});
  auto both = []() -> Task<std::string> {
    auto number = []() -> Task<int> { co_return 4; };
    auto nothing = []() -> Task<void> { co_await yield_now(); };
    auto [four, none] = co_await join(number(), nothing());
    co_return std::to_string(four);
  };
  EXPECT_EQ(runtime.block_on(both()), "4");

  auto failing = []() -> Task<bool> {
    auto broken = []() -> Task<int> {
      co_await yield_now();
      throw std::runtime_error("broken");
    };
    auto forever = []() -> Task<void> { co_await sleep(24h); };
    try {
      co_await join(forever(), broken());
    } catch (const std::runtime_error&) {
      co_return true;
    }
    co_return false;
  };
  EXPECT_TRUE(runtime.block_on(failing()));
}

}  // namespace
}  // namespace platform::async
