/*
 * Checks that cancellation stays correct when it meets other events: completions from foreign
 * threads, notifications, and waits that are ready at once. The racing tests repeat hundreds of
 * rounds on several workers and accept either winner, but refuse a result that fits neither. The
 * test of ready waits uses a runtime without workers, so that each abort comes before the task's
 * first run. The last test follows an exception that escapes a task to both the panic hook and the
 * awaiter.
 */
#include "platform/src/async/cancel.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/blocking.hpp"
#include "platform/src/async/clock.hpp"
#include "platform/src/async/mutex.hpp"
#include "platform/src/async/notify.hpp"
#include "platform/src/async/oneshot.hpp"
#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/semaphore.hpp"
#include "platform/src/async/time.hpp"

namespace platform::async {
namespace {

using namespace std::chrono_literals;

TEST(CancelSource, ChildrenFollowTheirParentButNotTheOtherWay) {
  CancelSource root;
  CancelSource child(root.token());
  CancelSource grandchild(child.token());
  // A second branch under the root: cancelling it must reach neither its parent nor the child and
  // grandchild beside it.
  CancelSource sibling(root.token());
  sibling.cancel();
  EXPECT_FALSE(root.cancelled());
  EXPECT_FALSE(grandchild.cancelled());
  // The grandchild is linked to the root through the child alone, so this shows that cancellation
  // passes down more than one level.
  root.cancel();
  EXPECT_TRUE(grandchild.token().cancelled());
  CancelSource late(root.token());
  EXPECT_TRUE(late.cancelled()) << "made under a cancelled parent";
}

// Raises a shared count while it lives, so a count of 0 proves that the destructors ran. Copying
// is deleted because a default copy would lower the count without having raised it.
struct Counted {
  std::atomic<int>* live;
  explicit Counted(std::atomic<int>* count) : live(count) { ++*live; }
  Counted(const Counted&) = delete;
  ~Counted() { --*live; }
};

// A completion from a foreign thread and an abort from the test thread race each other; whichever
// wins, the task ends exactly once, with the value sent or cancelled, and its destructors have run
// when the abort returns.
TEST(Cancellation, RacingCompletionEndsTheTaskCleanly) {
  Runtime runtime({.name = "race", .threads = 3});
  std::atomic<int> live = 0;
  for (int round = 0; round < 300; ++round) {
    auto [sender, receiver] = oneshot::channel<int>();
    // The lambda takes its data as parameters, which are kept in the coroutine's frame. Captures
    // would stay in the closure, a temporary that is gone once this statement ends.
    auto handle =
        runtime.spawn([](std::atomic<int>* count, oneshot::Receiver<int> rx) -> Task<int> {
          Counted held(count);
          auto value = co_await rx;
          // A receiver that woke without a value would give -1, which the check at the end of the
          // round refuses.
          co_return value.value_or(-1);
        }(&live, std::move(receiver)));
    std::thread completer([tx = std::move(sender)]() mutable { tx.send(1); });
    // The handle is taken by reference, so it can still be awaited afterwards to learn how the
    // task ended.
    auto abort = [](JoinHandle<int>& target, std::atomic<int>* count) -> Task<int> {
      co_await target.abort_and_wait();
      co_return count->load();
    };
    EXPECT_EQ(runtime.block_on(abort(handle, &live)), 0);
    completer.join();
    auto outcome = [](JoinHandle<int> target) -> Task<int> {
      try {
        co_return co_await target;
      } catch (const Cancelled&) {
        co_return 0;
      }
    };
    // 1 means the send won, 0 that the abort did.
    int value = runtime.block_on(outcome(std::move(handle)));
    EXPECT_TRUE(value == 1 || value == 0) << "ended with " << value << " in round " << round;
  }
}

// One notification, two waiters, one of them cancelled meanwhile: if the cancelled one ended
// cancelled, it did not take the notification, so the other must wake.
TEST(Cancellation, NotifyIsNotLostToAWaiterCancelledAtTheSameTime) {
  Runtime runtime({.name = "race", .threads = 3});
  for (int round = 0; round < 200; ++round) {
    auto notify = std::make_shared<Notify>();
    auto wait = [](std::shared_ptr<Notify> signal) -> Task<void> { co_await signal->notified(); };
    auto doomed = runtime.spawn(wait(notify));
    auto survivor = runtime.spawn(wait(notify));
    std::thread notifier([notify] { notify->notify_one(); });
    doomed.abort();
    notifier.join();
    auto finish = [](JoinHandle<void> cancelled, JoinHandle<void> waiting,
                     std::shared_ptr<Notify> signal) -> Task<bool> {
      co_await cancelled.abort_and_wait();
      bool ended_cancelled = false;
      try {
        co_await cancelled;
      } catch (const Cancelled&) {
        ended_cancelled = true;
      }
      // The notification must still reach the survivor. The timeout turns a lost one into a failed
      // check where the test would otherwise hang.
      if (ended_cancelled) co_return (co_await timeout(5s, waiting.join())).has_value();
      // The doomed waiter woke before its cancellation came: the notification was its own.
      signal->notify_one();
      // The survivor needs the second notification sent just above, since the first was used up;
      // without it this await would not end.
      co_await waiting;
      co_return true;
    };
    EXPECT_TRUE(runtime.block_on(finish(std::move(doomed), std::move(survivor), notify)))
        << "the survivor slept through the notification in round " << round;
  }
}

// Each of these waits could complete at once. A task aborted before it first runs must still meet
// its cancellation there, and take nothing.
TEST(Cancellation, AbortedTaskMeetsItAtAWaitThatIsReadyAtOnce) {
  auto clock = std::make_shared<ManualClock>();
  // With no workers, spawned tasks wait until block_on drives the runtime. The loop below depends
  // on that to abort each task before it starts.
  Runtime runtime({.name = "ready", .threads = 0, .clock = clock});
  auto [sender, receiver] = oneshot::channel<int>();
  sender.send(1);
  auto [queue_tx, queue_rx] = queue::unbounded<int>();
  EXPECT_TRUE(queue_tx.try_send(2));
  Mutex mutex;
  Semaphore semaphore(1);
  Notify notify;
  notify.notify_one();
  std::atomic<bool> work_ran = false;
  auto ended = runtime.spawn([]() -> Task<int> { co_return 3; }());
  // Lets the spawned task run to its end, so that joining it later is a wait that is ready at
  // once.
  runtime.block_on(yield_now());
  ASSERT_TRUE(ended.finished());

  // Building these tasks runs none of their bodies; they start after being spawned. Each lambda
  // gets pointers or handles as parameters, because its closure is gone by the time the coroutine
  // runs.
  std::vector<std::pair<std::string, Task<void>>> waits;
  waits.emplace_back("sleep", sleep(0s));
  // The deadline is one second in the past by the manual clock, so there is nothing to wait for.
  waits.emplace_back("sleep_until", sleep_until(clock->now() - 1s));
  waits.emplace_back("yield_now", yield_now());
  waits.emplace_back("oneshot", [](oneshot::Receiver<int>* rx) -> Task<void> {
    co_await rx->receive();
  }(&receiver));
  waits.emplace_back(
      "queue recv", [](queue::Receiver<int>* rx) -> Task<void> { co_await rx->recv(); }(&queue_rx));
  waits.emplace_back("queue send",
                     [](queue::Sender<int> tx) -> Task<void> { co_await tx.send(4); }(queue_tx));
  waits.emplace_back("mutex",
                     [](Mutex* lock) -> Task<void> { auto held = co_await lock->lock(); }(&mutex));
  waits.emplace_back("semaphore", [](Semaphore* permits) -> Task<void> {
    auto held = co_await permits->acquire();
  }(&semaphore));
  waits.emplace_back("notify",
                     [](Notify* signal) -> Task<void> { co_await signal->notified(); }(&notify));
  waits.emplace_back("join",
                     [](JoinHandle<int>* done) -> Task<void> { co_await done->join(); }(&ended));
  waits.emplace_back("blocking", [](std::atomic<bool>* ran) -> Task<void> {
    co_await blocking([ran] { ran->store(true); });
  }(&work_ran));

  for (auto& [name, wait] : waits) {
    auto handle = runtime.spawn(std::move(wait));
    // The abort comes before block_on drives the runtime, so the task meets it at its first wait.
    handle.abort();
    EXPECT_THROW(runtime.block_on(handle.join()), Cancelled) << name;
  }
  // From here on, each object prepared above must be as it was: values 1 and 2 still waiting, the
  // mutex free, the one permit available.
  EXPECT_EQ(receiver.try_receive(), 1);
  EXPECT_EQ(queue_rx.try_recv(), 2);
  EXPECT_EQ(queue_rx.try_recv(), std::nullopt) << "the cancelled send queued nothing";
  EXPECT_TRUE(mutex.try_lock().has_value());
  EXPECT_EQ(semaphore.available(), 1u);
  EXPECT_FALSE(work_ran.load());
  EXPECT_EQ(runtime.block_on(ended.join()), 3) << "the ended task's value is still there";
  auto permit_kept = [](Notify* signal) -> Task<bool> {
    // Index 0 means that notified() won, so the stored permit survived. yield_now() is the way out
    // if it did not: the check then fails and does not hang.
    auto outcome = co_await first_of(signal->notified(), yield_now());
    co_return outcome.index() == 0;
  };
  EXPECT_TRUE(runtime.block_on(permit_kept(&notify)));
}

// Guards panics, which the hook may write on a worker thread while the test thread reads it.
std::mutex panics_mutex;
std::string panics;

// An exception_ptr gives no access to its exception, so it is thrown again here to read its
// message.
void record_panic(std::string_view runtime, std::exception_ptr error) {
  std::lock_guard lock(panics_mutex);
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    panics += std::string(runtime) + ": " + e.what();
  }
}

TEST(Panic, EscapingExceptionIsReportedAndReachesTheAwaiter) {
  set_panic_hook(record_panic);
  Runtime runtime({.name = "panicky", .threads = 1});
  auto handle = runtime.spawn([]() -> Task<int> {
    co_await yield_now();
    throw std::logic_error("a bug");
  }());
  auto join = [](JoinHandle<int> target) -> Task<int> { co_return co_await target; };
  EXPECT_THROW(runtime.block_on(join(std::move(handle))), std::logic_error);
  // The hook belongs to no single runtime, so it is taken off again to keep later tests from
  // reporting into this string.
  set_panic_hook(nullptr);
  std::lock_guard lock(panics_mutex);
  // The hook appends, so exact equality also shows that it ran once, and before the awaiter got
  // the exception.
  EXPECT_EQ(panics, "panicky: a bug");
}

}  // namespace
}  // namespace platform::async
