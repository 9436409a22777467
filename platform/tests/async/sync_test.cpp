#include <atomic>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/mutex.hpp"
#include "platform/src/async/notify.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/semaphore.hpp"

namespace platform::async {
namespace {

TEST(Notifier, WaitIsArmedWhenMadeAndNothingIsStored) {
  Runtime runtime({.name = "notifier", .threads = 0});
  auto notifier = std::make_shared<Notifier>();
  notifier->notify_all();  // Nobody armed: lost.
  auto armed_outside = notifier->waiter();
  auto scenario = [](std::shared_ptr<Notifier> changes, Notifier::Wait first) -> Task<bool> {
    auto also = changes->waiter();
    changes->notify_all();  // After the check, before the await: not missed.
    auto after = changes->waiter();
    co_await first;
    co_await also;
    co_return after.woken();
  };
  EXPECT_FALSE(armed_outside.woken());
  EXPECT_FALSE(runtime.block_on(scenario(notifier, std::move(armed_outside))))
      << "a wait armed after the wake is not woken by it";
}

TEST(Notify, KeepsOnePermitWhenNobodyWaits) {
  Runtime runtime({.name = "notify", .threads = 0});
  auto scenario = []() -> Task<int> {
    Notify notify;
    notify.notify_one();
    notify.notify_one();
    co_await notify.notified();
    int woken = 1;
    auto second = spawn([](Notify* signal, int* count) -> Task<void> {
      co_await signal->notified();
      ++*count;
    }(&notify, &woken));
    co_await yield_now();
    EXPECT_EQ(woken, 1) << "the second notification was not stored";
    notify.notify_one();
    co_await second;
    co_return woken;
  };
  EXPECT_EQ(runtime.block_on(scenario()), 2);
}

TEST(Mutex, ExcludesAcrossThreadsAndAwaits) {
  Runtime runtime({.name = "mutex", .threads = 4});
  auto scenario = []() -> Task<int> {
    Mutex mutex;
    int counter = 0;  // Only touched under the mutex: a data race would show under TSan.
    std::vector<JoinHandle<void>> workers;
    for (int i = 0; i < 8; ++i) {
      workers.push_back(spawn([](Mutex* lock, int* shared) -> Task<void> {
        for (int round = 0; round < 50; ++round) {
          auto guard = co_await lock->lock();
          const int seen = *shared;
          co_await yield_now();
          *shared = seen + 1;
        }
      }(&mutex, &counter)));
    }
    for (auto& worker : workers) co_await worker;
    co_return counter;
  };
  EXPECT_EQ(runtime.block_on(scenario()), 400);
}

TEST(Mutex, CancelledWaiterDoesNotKeepTheLock) {
  Runtime runtime({.name = "mutex", .threads = 0});
  auto scenario = []() -> Task<bool> {
    Mutex mutex;
    auto held = co_await mutex.lock();
    auto want = [](Mutex* lock) -> Task<void> { auto guard = co_await lock->lock(); };
    auto first = spawn(want(&mutex));
    auto second = spawn(want(&mutex));
    co_await yield_now();
    {
      auto release = std::move(held);
    }  // Wakes `first`...
    co_await first.abort_and_wait();  // ...which is cancelled before it runs.
    co_await second;
    co_return mutex.try_lock().has_value();
  };
  EXPECT_TRUE(runtime.block_on(scenario()));
}

TEST(Semaphore, LimitsHowManyRunAtOnce) {
  Runtime runtime({.name = "semaphore", .threads = 4});
  auto scenario = []() -> Task<int> {
    Semaphore slots(2);
    std::atomic<int> inside = 0;
    std::atomic<int> most = 0;
    std::vector<JoinHandle<void>> workers;
    for (int i = 0; i < 6; ++i) {
      workers.push_back(
          spawn([](Semaphore* limit, std::atomic<int>* now, std::atomic<int>* peak) -> Task<void> {
            auto permit = co_await limit->acquire();
            const int count = ++*now;
            int seen = peak->load();
            while (count > seen && !peak->compare_exchange_weak(seen, count)) {
            }
            co_await yield_now();
            --*now;
          }(&slots, &inside, &most)));
    }
    for (auto& worker : workers) co_await worker;
    EXPECT_EQ(slots.available(), 2u);
    EXPECT_FALSE(slots.try_acquire(3).has_value());
    co_return most.load();
  };
  EXPECT_LE(runtime.block_on(scenario()), 2);
}

}  // namespace
}  // namespace platform::async
