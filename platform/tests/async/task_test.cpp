/*
 * Checks the life of a task from its creation to its end: values and exceptions reaching the
 * awaiter, spawning and joining across runtimes, cancellation down a chain of tasks, work on
 * blocking threads, and oneshot channels. Several tests put a task into a wait that cannot end by
 * itself, count the guard objects in its frames, and expect 0 once an abort or the runtime's end
 * has unwound it. They keep the channel's sender alive meanwhile, since dropping it would end the
 * wait.
 */
#include "platform/src/async/task.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/runtime.hpp"

namespace platform::async {
namespace {

Task<int> add(int a, int b) { co_return a + b; }

// Each level adds 1 to the result of the level below, so the result equals the depth: nested(2)
// gives 1 + (1 + 0) = 2.
Task<int> nested(int depth) {
  if (depth == 0) co_return 0;
  co_return 1 + co_await nested(depth - 1);
}

Task<void> fails(std::string why) {
  // Suspends first, so that the exception is thrown after a resumption and not while the task is
  // being started.
  co_await yield_now();
  throw std::runtime_error(why);
}

TEST(Task, GivesItsValueAndItsExceptionToTheAwaiter) {
  Runtime runtime({.name = "test", .threads = 0});
  EXPECT_EQ(runtime.block_on(add(2, 3)), 5);
  EXPECT_EQ(runtime.block_on(nested(100'000)), 100'000) << "deep chains must not grow the stack";
  auto caught = [](std::string why) -> Task<std::string> {
    try {
      co_await fails(why);
    } catch (const std::runtime_error& e) {
      co_return e.what();
    }
    co_return "nothing thrown";
  };
  EXPECT_EQ(runtime.block_on(caught("broken")), "broken");
  EXPECT_THROW(runtime.block_on(fails("to the caller")), std::runtime_error);
}

TEST(Task, DroppedUnrunDestroysItsFrame) {
  auto alive = std::make_shared<int>(1);
  {
    auto task = [](std::shared_ptr<int> held) -> Task<int> { co_return *held; }(alive);
    // One owner is alive, the other the parameter stored in the frame. The body never runs, so the
    // frame's destruction alone must release the second.
    EXPECT_EQ(alive.use_count(), 2);
  }
  EXPECT_EQ(alive.use_count(), 1);
}

TEST(Spawn, JoinsAcrossRuntimesAndResumesOnTheAwaitersOwn) {
  Runtime a({.name = "a", .threads = 2});
  Runtime b({.name = "b", .threads = 2});
  auto on_b = []() -> Task<std::string> {
    co_await yield_now();
    co_return Runtime::current()->name();
  };
  auto on_a = [](Runtime* other, Task<std::string> work) -> Task<std::string> {
    // The work is created on the test thread but runs on the runtime it is spawned on, so it names
    // b. The awaiter must then go on under a, not on the runtime that completed the work.
    auto handle = other->spawn(std::move(work));
    std::string ran_on = co_await handle;
    co_return ran_on + " then " + Runtime::current()->name();
  };
  EXPECT_EQ(a.block_on(on_a(&b, on_b())), "b then a");
}

// Counts the live objects of a task's frames.
struct Guard {
  std::atomic<int>* live;
  explicit Guard(std::atomic<int>* count) : live(count) { ++*live; }
  Guard(const Guard&) = delete;
  ~Guard() { --*live; }
};

// Waits for as long as the sender lives. It has a guard in each of its two nested frames, so a
// count of 2 tells a test that both coroutines have started.
Task<void> hold_forever(std::atomic<int>* live, oneshot::Receiver<int> never) {
  Guard outer(live);
  auto inner = [](std::atomic<int>* count, oneshot::Receiver<int> wait) -> Task<void> {
    Guard guard(count);
    co_await wait;
  };
  co_await inner(live, std::move(never));
}

TEST(Spawn, AbortAndWaitReturnsAfterTheDestructorsRan) {
  Runtime runtime({.name = "abort", .threads = 3});
  std::atomic<int> live = 0;
  // keep is not used again but must stay in scope: a dropped sender would end the wait with an
  // empty value.
  auto [keep, never] = oneshot::channel<int>();
  auto handle = runtime.spawn(hold_forever(&live, std::move(never)));
  auto check = [](JoinHandle<void>& target, std::atomic<int>* count) -> Task<int> {
    while (count->load() < 2) co_await yield_now();
    // The count is read as soon as this returns, so a frame destroyed any later would show up as a
    // result above 0.
    co_await target.abort_and_wait();
    co_return count->load();
  };
  EXPECT_EQ(runtime.block_on(check(handle, &live)), 0);
  EXPECT_TRUE(handle.finished());
}

TEST(Spawn, AwaitingAnAbortedTaskThrowsCancelled) {
  Runtime runtime({.name = "join", .threads = 1});
  auto [keep, never] = oneshot::channel<int>();
  auto handle = runtime.spawn([](oneshot::Receiver<int> wait) -> Task<int> {
    co_return (co_await wait).value_or(-1);
  }(std::move(never)));
  // The abort may come before the task first runs or during its wait; both must end in Cancelled.
  handle.abort();
  auto join = [](JoinHandle<int> target) -> Task<int> { co_return co_await target; };
  EXPECT_THROW(runtime.block_on(join(std::move(handle))), Cancelled);
}

TEST(Spawn, CancellingTheAwaiterCancelsTheAwaitedTask) {
  Runtime runtime({.name = "tree", .threads = 2});
  std::atomic<int> live = 0;
  auto [keep, never] = oneshot::channel<int>();
  // Aborting the parent while it awaits the child must unwind the child too, and do so before the
  // parent counts as ended.
  auto parent = [](Task<void> child) -> Task<void> { co_await spawn(std::move(child)); };
  auto handle = runtime.spawn(parent(hold_forever(&live, std::move(never))));
  auto check = [](JoinHandle<void>& target, std::atomic<int>* count) -> Task<int> {
    while (count->load() < 2) co_await yield_now();
    co_await target.abort_and_wait();
    co_return count->load();
  };
  EXPECT_EQ(runtime.block_on(check(handle, &live)), 0);
}

TEST(Runtime, ShutDownUnwindsEveryTask) {
  std::atomic<int> live = 0;
  auto [keep, never] = oneshot::channel<int>();
  {
    Runtime runtime({.name = "down", .threads = 2});
    // With the handle detached, nothing but the runtime's destructor is left to end this task.
    runtime.spawn(hold_forever(&live, std::move(never))).detach();
    // Waits until both frames exist, so that the shutdown has a suspended task to unwind and not
    // one that has yet to start.
    runtime.block_on([](std::atomic<int>* count) -> Task<void> {
      while (count->load() < 2) co_await yield_now();
    }(&live));
  }
  EXPECT_EQ(live.load(), 0);
}

TEST(Blocking, RunsOffTheWorkersAndGivesItsResult) {
  Runtime runtime({.name = "pool", .threads = 1});
  auto work = []() -> Task<bool> {
    const auto worker = std::this_thread::get_id();
    auto elsewhere = co_await blocking([worker] { return std::this_thread::get_id() != worker; });
    co_return elsewhere;
  };
  EXPECT_TRUE(runtime.block_on(work()));
  // The exception is thrown on a pool thread and has to be carried back to the awaiting task.
  auto throws = []() -> Task<void> { co_await blocking([] { throw std::runtime_error("disk"); }); };
  EXPECT_THROW(runtime.block_on(throws()), std::runtime_error);
}

// Job A waits for job B. Submitted back to back while one pool thread is idle, they must still
// get a thread each, or A would wait for ever; A gives up after a while so that a fault fails.
TEST(Blocking, JobsSubmittedTogetherRunSideBySide) {
  auto waits_for = [](std::shared_ptr<std::atomic<bool>> flag) -> Task<bool> {
    co_return co_await blocking([flag] {
      // Gives up after 5000 sleeps of at least 1 ms each, so about five seconds or more.
      for (int i = 0; i < 5000 && !flag->load(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      return flag->load();
    });
  };
  auto sets = [](std::shared_ptr<std::atomic<bool>> flag) -> Task<void> {
    co_await blocking([flag] { flag->store(true); });
  };
  for (int round = 0; round < 10; ++round) {
    // A new runtime in each round starts with a new pool, so the empty job below leaves the same
    // starting point each time.
    Runtime runtime({.name = "pair", .threads = 1});
    runtime.block_on(blocking([] {}));  // leaves one idle pool thread
    auto flag = std::make_shared<std::atomic<bool>>(false);
    auto a = runtime.spawn(waits_for(flag));
    auto b = runtime.spawn(sets(flag));
    auto both = [](JoinHandle<bool> a, JoinHandle<void> b) -> Task<bool> {
      // If b had been queued behind a on one thread, the flag would be set only after a had given
      // up, and a would return false.
      co_await b;
      co_return co_await a;
    };
    EXPECT_TRUE(runtime.block_on(both(std::move(a), std::move(b)))) << "round " << round;
  }
}

TEST(JoinHandleDeathTest, JoiningADetachedHandleIsABug) {
  // The runtime is made inside the lambda so that it exists in the child process where the death
  // test runs the statement.
  auto join_detached = [] {
    Runtime runtime({.name = "gone", .threads = 0});
    auto handle = runtime.spawn(add(1, 2));
    handle.detach();
    (void)handle.join();
  };
  EXPECT_DEATH(join_detached(),
               testing::HasSubstr("panic: join on a detached or moved-from handle"));
}

TEST(Oneshot, CompletesFromAForeignThreadAndReportsADroppedSender) {
  Runtime runtime({.name = "oneshot", .threads = 1});
  auto [sender, receiver] = oneshot::channel<std::string>();
  std::thread foreign([tx = std::move(sender)]() mutable { tx.send("from afar"); });
  auto receive = [](oneshot::Receiver<std::string> rx) -> Task<std::optional<std::string>> {
    co_return co_await rx;
  };
  EXPECT_EQ(runtime.block_on(receive(std::move(receiver))), "from afar");
  foreign.join();

  auto [dropped, waiting] = oneshot::channel<std::string>();
  // The thread does nothing but own the sender, which is destroyed unsent along with the closure.
  // The receiver must then get an empty value and not wait for ever.
  std::thread([tx = std::move(dropped)] {}).join();
  EXPECT_EQ(runtime.block_on(receive(std::move(waiting))), std::nullopt);

  auto [unheard, gone] = oneshot::channel<int>();
  {
    auto drop = std::move(gone);
  }
  EXPECT_TRUE(unheard.receiver_gone());
  // send() reports that nobody can receive the value, so the caller learns that it was not
  // delivered.
  EXPECT_FALSE(unheard.send(1));
}

}  // namespace
}  // namespace platform::async
