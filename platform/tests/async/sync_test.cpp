/*
 * Checks the primitives that tasks use to wait for each other: Notifier, Notify, Mutex, RwLock and
 * Semaphore. Tests of order use a runtime without workers, where yield_now() lets the spawned
 * tasks run up to their next wait in a known order. Tests of exclusion use four workers and yield
 * while holding the lock or permit, to invite the overlap it must prevent. Spawned tasks borrow
 * locals of the scenario by pointer, so the scenario awaits them before it returns.
 */
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/mutex.hpp"
#include "platform/src/async/notify.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/rw_lock.hpp"
#include "platform/src/async/semaphore.hpp"

namespace platform::async {
namespace {

TEST(Notifier, WaitIsArmedWhenMadeAndNothingIsStored) {
  Runtime runtime({.name = "notifier", .threads = 0});
  auto notifier = std::make_shared<Notifier>();
  notifier->notify_all();  // Nobody armed: lost.
  auto armed_outside = notifier->waiter();
  auto scenario = [](std::shared_ptr<Notifier> changes, Notifier::Wait first) -> Task<bool> {
    // A wait is armed by waiter(), not by the await. first and also therefore catch the
    // notify_all() below and return, while after is made too late and stays unwoken.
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
    // Takes the stored permit and returns at once. The two notifications above left one permit
    // between them, so the next waiter has to wait.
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
    workers.reserve(8);
    for (int i = 0; i < 8; ++i) {
      workers.push_back(spawn([](Mutex* lock, int* shared) -> Task<void> {
        for (int round = 0; round < 50; ++round) {
          auto guard = co_await lock->lock();
          // Reading, yielding and then writing would lose increments if two workers overlapped.
          // Under the lock, 8 workers of 50 rounds give exactly 400.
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

TEST(Mutex, HandsTheLockOnInOrderPassingCancelledWaiters) {
  Runtime runtime({.name = "mutex", .threads = 0});
  auto scenario = []() -> Task<std::string> {
    Mutex mutex;
    std::string order;
    auto held = co_await mutex.lock();
    auto want = [](Mutex* lock, std::string* log, char name) -> Task<void> {
      auto guard = co_await lock->lock();
      log->push_back(name);
      co_await yield_now();
    };
    auto a = spawn(want(&mutex, &order, 'a'));
    auto b = spawn(want(&mutex, &order, 'b'));
    auto c = spawn(want(&mutex, &order, 'c'));
    // Lets a, b and c queue for the lock in the order they were spawned.
    co_await yield_now();
    co_await a.abort_and_wait();
    {
      // The guard is destroyed at the closing brace, which frees the lock. a has left the queue by
      // then, so the lock goes to b and then to c.
      auto release = std::move(held);
    }
    co_await b;
    co_await c;
    EXPECT_TRUE(mutex.try_lock().has_value());
    co_return order;
  };
  EXPECT_EQ(runtime.block_on(scenario()), "bc");
}

TEST(Mutex, LockBlockingServesAThreadOutsideTheRuntimes) {
  Mutex mutex;
  auto guard = mutex.lock_blocking();
  // A second attempt on the same thread must fail, not wait for the guard that this thread holds.
  EXPECT_FALSE(mutex.try_lock().has_value());
}

TEST(RwLock, AWaitingWriterHoldsBackNewReaders) {
  Runtime runtime({.name = "rwlock", .threads = 0});
  auto scenario = []() -> Task<std::string> {
    RwLock lock;
    std::string order;
    auto reading = co_await lock.read();
    auto writer = spawn([](RwLock* shared, std::string* log) -> Task<void> {
      auto guard = co_await shared->write();
      log->push_back('w');
    }(&lock, &order));
    // The writer has to be queued before the reader is spawned, or the reader could share the lock
    // at once and the order would be "rw".
    co_await yield_now();
    auto reader = spawn([](RwLock* shared, std::string* log) -> Task<void> {
      auto guard = co_await shared->read();
      log->push_back('r');
    }(&lock, &order));
    co_await yield_now();
    EXPECT_EQ(order, "") << "the writer waits for the first reader, the reader for the writer";
    {
      auto release = std::move(reading);
    }
    co_await writer;
    co_await reader;
    co_return order;
  };
  EXPECT_EQ(runtime.block_on(scenario()), "wr");

  auto cancelled_writer = []() -> Task<bool> {
    RwLock lock;
    auto reading = co_await lock.read();
    auto writer =
        spawn([](RwLock* shared) -> Task<void> { auto guard = co_await shared->write(); }(&lock));
    co_await yield_now();
    co_await writer.abort_and_wait();
    // The first read guard is still held, so this read can succeed only by sharing, and only if
    // the cancelled writer no longer holds readers back.
    auto second = co_await lock.read();
    co_return true;
  };
  EXPECT_TRUE(runtime.block_on(cancelled_writer())) << "readers go on once the writer gave up";
}

TEST(Semaphore, LimitsHowManyRunAtOnce) {
  Runtime runtime({.name = "semaphore", .threads = 4});
  auto scenario = []() -> Task<int> {
    Semaphore slots(2);
    std::atomic<int> inside = 0;
    std::atomic<int> most = 0;
    std::vector<JoinHandle<void>> workers;
    workers.reserve(6);
    for (int i = 0; i < 6; ++i) {
      workers.push_back(
          spawn([](Semaphore* limit, std::atomic<int>* now, std::atomic<int>* peak) -> Task<void> {
            auto permit = co_await limit->acquire();
            const int count = ++*now;
            int seen = peak->load();
            // A failed exchange loads the current peak into seen, so the loop ends once the peak
            // is at least count, whichever worker raised it.
            while (count > seen && !peak->compare_exchange_weak(seen, count)) {
            }
            co_await yield_now();
            // Runs before the permit is given back at the end of the body, so the count never
            // exceeds the permits held.
            --*now;
          }(&slots, &inside, &most)));
    }
    for (auto& worker : workers) co_await worker;
    EXPECT_EQ(slots.available(), 2u);
    // Three permits are more than the semaphore has in all, so the request fails even with both
    // free.
    EXPECT_FALSE(slots.try_acquire(3).has_value());
    co_return most.load();
  };
  // The peak may be below 2, since nothing forces two workers to overlap.
  EXPECT_LE(runtime.block_on(scenario()), 2);
}

}  // namespace
}  // namespace platform::async
