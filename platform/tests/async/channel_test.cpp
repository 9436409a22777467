/*
 * Checks how the watch, broadcast and queue channels treat slow receivers, full buffers and ends
 * that go away. The fixture's runtime has no workers, so tasks take turns at their awaits and
 * yield_now() is enough to let a spawned task reach its next wait. To drop one end in the middle
 * of a test, the code moves it into a local of a small block, whose closing brace destroys it.
 */
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/src/async/broadcast.hpp"
#include "platform/src/async/queue.hpp"
#include "platform/src/async/runtime.hpp"
#include "platform/src/async/watch.hpp"

namespace platform::async {
namespace {

class Channels : public ::testing::Test {
 protected:
  Runtime runtime{{.name = "channels", .threads = 0}};
};

TEST_F(Channels, WatchWakesForTheLatestValueAndEndsWhenTheSenderGoes) {
  auto [sender, receiver] = watch::channel<int>(0);
  auto scenario = [](watch::Sender<int> tx, watch::Receiver<int> rx) -> Task<std::vector<int>> {
    std::vector<int> seen;
    auto late = tx.subscribe();
    EXPECT_FALSE(late.has_changed()) << "the value at subscription counts as seen";
    // changed() gives false once the sender is gone, which ends the loop and lets the task finish.
    auto watcher = spawn([](watch::Receiver<int> watching, std::vector<int>* log) -> Task<void> {
      while (co_await watching.changed()) log->push_back(*watching.borrow());
    }(std::move(rx), &seen));
    co_await yield_now();
    tx.send(1);
    tx.send(2);  // Both before the watcher runs: it sees only the latest.
    co_await yield_now();
    tx.send(3);
    co_await yield_now();
    // This receiver slept through three sends, yet holds one pending change: reading it gives 3
    // and clears the mark.
    EXPECT_TRUE(late.has_changed());
    EXPECT_EQ(late.get_and_mark_seen(), 3);
    EXPECT_FALSE(late.has_changed());
    {
      auto gone = std::move(tx);
    }
    co_await watcher;
    EXPECT_TRUE(late.closed());
    EXPECT_EQ(*late.borrow(), 3) << "the last value stays readable";
    co_return seen;
  };
  EXPECT_EQ(runtime.block_on(scenario(std::move(sender), std::move(receiver))),
            (std::vector<int>{2, 3}));
}

TEST_F(Channels, BroadcastReportsLagThenGoesOnFromTheOldestKept) {
  auto [sender, receiver] = broadcast::channel<int>(2);
  // The copy keeps a position of its own, so reading 1 through receiver leaves it unread for slow.
  auto slow = receiver;
  // send() gives the number of receivers, here receiver and slow.
  EXPECT_EQ(sender.send(1), 2u);
  EXPECT_EQ(*receiver.try_recv(), 1);
  // With room for two, only 3 and 4 are kept. slow has read nothing and so misses 1 and 2, a lag
  // of 2; receiver has already read 1 and misses just 2, a lag of 1.
  for (int value : {2, 3, 4}) sender.send(value);
  using Got = std::expected<int, broadcast::RecvError>;
  EXPECT_EQ(*slow.try_recv(), Got(std::unexpected(broadcast::Lagged{2})));
  EXPECT_EQ(*slow.try_recv(), Got(3));
  EXPECT_EQ(*slow.try_recv(), Got(4));
  // The outer optional is empty when nothing is waiting; a lag or a close arrives as an error
  // inside it.
  EXPECT_EQ(slow.try_recv(), std::nullopt);
  EXPECT_EQ(*receiver.try_recv(), Got(std::unexpected(broadcast::Lagged{1})));

  auto drain = [](broadcast::Receiver<int> rx) -> Task<std::vector<int>> {
    std::vector<int> got;
    for (;;) {
      auto next = co_await rx.recv();
      if (!next) {
        EXPECT_TRUE(std::holds_alternative<broadcast::Closed>(next.error()));
        co_return got;
      }
      got.push_back(*next);
    }
  };
  // A new subscriber starts after the values already sent, so it gets 5 but neither 3 nor 4.
  auto fresh = sender.subscribe();
  sender.send(5);
  {
    auto gone = std::move(sender);
  }
  EXPECT_EQ(runtime.block_on(drain(std::move(fresh))), std::vector<int>{5})
      << "values sent before the last sender went are still received";
}

TEST_F(Channels, BroadcastWithoutReceiversDropsTheValue) {
  auto [sender, receiver] = broadcast::channel<std::string>(4);
  {
    auto gone = std::move(receiver);
  }
  EXPECT_EQ(sender.send("lost"), 0u);
  // With no receiver the value was not kept, so a later subscriber does not find it.
  auto late = sender.subscribe();
  EXPECT_EQ(late.try_recv(), std::nullopt);
}

TEST_F(Channels, BoundedQueueMakesTheSenderWaitForRoom) {
  auto [sender, receiver] = queue::bounded<int>(1);
  auto scenario = [](queue::Sender<int> tx, queue::Receiver<int> rx) -> Task<std::vector<int>> {
    // The first send fills the single place and the second waits, which is why the try_send(9)
    // below finds the queue full.
    auto producer = spawn([](queue::Sender<int> out) -> Task<void> {
      for (int value : {1, 2, 3}) EXPECT_TRUE(co_await out.send(value));
    }(tx));
    co_await yield_now();
    EXPECT_FALSE(tx.try_send(9)) << "full";
    std::vector<int> got;
    {
      // The loop below ends when no sender is left. This one must go as well as the producer's
      // copy, or recv() would wait for ever.
      auto gone = std::move(tx);
    }
    while (auto value = co_await rx.recv()) got.push_back(*value);
    co_await producer;
    co_return got;
  };
  EXPECT_EQ(runtime.block_on(scenario(std::move(sender), std::move(receiver))),
            (std::vector<int>{1, 2, 3}));
}

TEST_F(Channels, QueueSendFailsOnceTheReceiverIsGone) {
  auto [sender, receiver] = queue::bounded<int>(1);
  EXPECT_TRUE(sender.try_send(1));
  auto blocked = [](queue::Sender<int> tx) -> Task<bool> { co_return co_await tx.send(2); };
  auto scenario = [](queue::Sender<int> tx, queue::Receiver<int> rx,
                     Task<bool> send) -> Task<bool> {
    auto waiting = spawn(std::move(send));
    // Lets the send reach its wait on the full queue, so that dropping the receiver has to wake it
    // with false.
    co_await yield_now();
    {
      auto gone = std::move(rx);
    }
    EXPECT_TRUE(tx.receiver_gone());
    co_return co_await waiting;
  };
  EXPECT_FALSE(runtime.block_on(scenario(sender, std::move(receiver), blocked(sender))));
}

}  // namespace
}  // namespace platform::async
