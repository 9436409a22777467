/*
 * Drives sleeps, timeouts, races and joins of tasks through a runtime and checks who wakes, who
 * wins and what is left behind. The fixture's tests share one hand-moved clock with the runtime,
 * so hours pass without waiting. Their scenarios keep to one order: spawn the work, wait until its
 * sleeps are registered on the clock, advance it, then await the tasks. The races repeat this for
 * two kinds of channel and check that a sent value is either given by the race or still in the
 * channel. The tests outside the fixture use two threads and no manual clock.
 */
#include "platform/src/async/time.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/clock.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/tests/support/results.hpp"

namespace platform::async {
namespace {

using namespace std::chrono_literals;

class ManualTime : public ::testing::Test {
 protected:
  // Declared before the runtime, whose initializer reads it: members are initialized in order of
  // declaration.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Runtime runtime{{.name = "time", .threads = 0, .clock = clock}};
};

TEST_F(ManualTime, AdvanceWakesDueSleepersEarliestFirst) {
  auto scenario = [](std::shared_ptr<ManualClock> clock) -> Task<std::vector<std::string>> {
    std::vector<std::string> woke;
    // The name is a by-value parameter, so it lives in the coroutine's frame across the sleep. The
    // log is a pointer into the scenario's frame, which stays valid because the scenario awaits
    // all three sleepers before it returns.
    auto sleeper = [](Clock::Duration nap, std::string name,
                      std::vector<std::string>* log) -> Task<void> {
      co_await sleep(nap);
      log->push_back(name);
    };
    auto late = spawn(sleeper(30s, "late", &woke));
    auto early = spawn(sleeper(10s, "early", &woke));
    auto tied = spawn(sleeper(10s, "tied", &woke));
    // A nap counts from the moment it is registered, so the clock may move only once all three are
    // waiting.
    co_await clock->until_sleepers(3);
    // At 9 s nobody is due. The yield gives a sleeper woken too early the chance to log its name
    // ahead of the "9s" mark.
    clock->advance(9s);
    co_await yield_now();
    woke.push_back("9s");
    // One step from 9 s to 34 s passes both deadlines, 10 s and 30 s. The log order thus comes
    // from the clock's waking order, with the tie going to the sleeper spawned first, and not from
    // the order of the awaits below.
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
    // Two sleeps are expected: the timeout's own 5 s timer and the hour inside the work.
    co_await clock->until_sleepers(2);
    // Exactly the limit, so a deadline counts as reached when the clock equals it.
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
  // Nobody advances the clock here, so a timeout that waited for its timer after the work had
  // finished would hang.
  EXPECT_EQ(must(runtime.block_on(direct(quick()))), 7);
}

TEST_F(ManualTime, AbortedSleeperLeavesTheClock) {
  auto scenario = [](std::shared_ptr<ManualClock> clock) -> Task<std::size_t> {
    auto napping = spawn(sleep(1min));
    // Without this wait the abort could come before the sleep is registered, and the count of 0
    // would prove nothing.
    co_await clock->until_sleepers(1);
    // Waits for the task to end, so the count is read after its sleep has been removed.
    co_await napping.abort_and_wait();
    co_return clock->sleepers();
  };
  EXPECT_EQ(runtime.block_on(scenario(clock)), 0u);
}

TEST(FirstOf, GivesTheFirstAndCancelsTheOther) {
  Runtime runtime({.name = "race", .threads = 2});
  auto scenario = []() -> Task<std::size_t> {
    auto never = []() -> Task<int> {
      // Long enough that a race which waited for its loser would visibly hang.
      co_await sleep(24h);
      co_return 0;
    };
    auto now = []() -> Task<std::string> { co_return "now"; };
    auto outcome = co_await first_of(never(), now());
    // The index is the position among the arguments: 0 for the sleeper, 1 for the task that
    // returns at once.
    co_return outcome.index();
  };
  EXPECT_EQ(runtime.block_on(scenario()), 1u);
}

// A channel that a receive races a timer on: how to send, how to receive, and what the channel
// still holds afterwards.
struct Channel {
  std::string name;
  std::function<void()> send;
  std::function<Task<std::optional<int>>()> receive;
  // Takes the value without waiting, so a second call would not find it again.
  std::function<std::optional<int>()> left;
};

// Makes new, empty channels on each call. A std::function must be copyable, so the receivers sit
// behind shared pointers, which also lets the receiving and the checking callback act on the same
// end.
std::vector<Channel> channels() {
  auto [one_tx, one_rx] = oneshot::channel<int>();
  auto one_sender = std::make_shared<oneshot::Sender<int>>(std::move(one_tx));
  auto one_receiver = std::make_shared<oneshot::Receiver<int>>(std::move(one_rx));
  auto [queue_tx, queue_rx] = queue::unbounded<int>();
  auto queue_receiver = std::make_shared<queue::Receiver<int>>(std::move(queue_rx));
  return {
      {"oneshot", [one_sender] { one_sender->send(7); },
       [one_receiver] { return one_receiver->receive(); },
       [one_receiver] { return one_receiver->try_receive(); }},
      {"queue", [queue_tx] { queue_tx.try_send(7); },
       [queue_receiver] { return queue_receiver->recv(); },
       [queue_receiver] { return queue_receiver->try_recv(); }},
  };
}

struct RaceEnd {
  std::size_t index;
  std::optional<int> given;  // By the race.
  std::optional<int> left;   // In the channel.
  bool operator==(const RaceEnd&) const = default;
  // Lets GoogleTest print a failed comparison. An absent value shows as -1, which cannot be
  // confused with the 7 that the channels send.
  friend void PrintTo(const RaceEnd& end, std::ostream* out) {
    *out << "side " << end.index << ", given " << end.given.value_or(-1) << ", left "
         << end.left.value_or(-1);
  }
};

// When the value is sent, relative to the timer's side ending.
enum class Sent {
  // Both sides are woken together: the timer's ends first, and the receive takes the value before
  // its cancellation comes.
  with_the_timer,
  // The value wakes the receive once the timer's side has ended, and its task is cancelled before
  // it runs.
  after_the_timer,
  // Long before the deadline; the receive takes it, and then the whole race is aborted.
  before_an_abort,
};

// Runs a receive against a 5 s sleep and sends a value as the deadline is reached.
Task<RaceEnd> race(std::shared_ptr<ManualClock> clock, Channel channel, Sent sent) {
  auto racing = spawn(first_of(channel.receive(), sleep(5s)));
  // The receive does not sleep on the clock, so the timer's side is the one sleeper to wait for.
  co_await clock->until_sleepers(1);
  if (sent == Sent::before_an_abort) {
    channel.send();
    // Lets the receive run and take the value before the abort arrives.
    co_await yield_now();
    racing.abort();
  } else {
    clock->advance(5s);
    // Lets the timer's side finish first; without the yield both sides are already due when the
    // tasks next run.
    if (sent == Sent::after_the_timer) co_await yield_now();
    channel.send();
  }
  auto outcome = co_await racing;
  // Side 0 holds the receive's own optional, while side 1 carries no value.
  std::optional<int> given = outcome.index() == 0 ? std::get<0>(outcome) : std::nullopt;
  co_return RaceEnd{outcome.index(), given, channel.left()};
}

TEST_F(ManualTime, ValueThatComesAsTheTimerWinsStaysInTheChannel) {
  // The clock is not reset between channels: the first race ends at 5 s and the second at 10 s,
  // since each sleep counts from the current time.
  for (auto& channel : channels()) {
    EXPECT_EQ(runtime.block_on(race(clock, channel, Sent::after_the_timer)), (RaceEnd{1, {}, 7}))
        << channel.name;
  }
}

TEST_F(ManualTime, ValueTakenAsTheTimerEndsIsGivenRatherThanTheTimer) {
  for (auto& channel : channels()) {
    // Side 0 is reported although the timer ended first: the receive had already emptied the
    // channel, so reporting the timer would lose the 7.
    EXPECT_EQ(runtime.block_on(race(clock, channel, Sent::with_the_timer)), (RaceEnd{0, 7, {}}))
        << channel.name;
  }
}

TEST_F(ManualTime, ValueTakenBeforeTheRaceIsAbortedIsStillGiven) {
  for (auto& channel : channels()) {
    EXPECT_EQ(runtime.block_on(race(clock, channel, Sent::before_an_abort)), (RaceEnd{0, 7, {}}))
        << channel.name;
  }
}

TEST(Join, GivesBothValuesOrTheFirstFailureAfterCancellingTheOther) {
  Runtime runtime({.name = "join", .threads = 2});
  auto both = []() -> Task<std::string> {
    auto number = []() -> Task<int> { co_return 4; };
    auto nothing = []() -> Task<void> { co_await yield_now(); };
    // The void side still fills a place in the result, hence the second name.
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
      // The failing task is the second argument, so a join that awaited its sides in turn would be
      // stuck in the 24 h sleep.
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
