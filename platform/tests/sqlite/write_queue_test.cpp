/*
 * Checks the queue that gives one writer at a time the turn to write a database file, first by
 * itself and then under transactions. A turn is a value: while it is held others wait or fail with
 * busy, and overwriting or destroying it passes the turn on. The fixture's tests take their turns
 * through begin_in_turn, then probe the queue with a wait of 0ms to see whether the turn has come
 * back.
 */
#include "platform/src/sqlite/write_queue.hpp"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tests/sqlite/database.hpp"

namespace platform::sqlite {
namespace {

using namespace std::chrono_literals;

// Until `queue` has this many writers waiting.
void until_waiting(const WriteQueue& queue, std::size_t writers) {
  while (queue.waiting() < writers) std::this_thread::yield();
}

TEST(WriteQueue, GivesTheTurnInTheOrderItWasAskedFor) {
  const auto queue = WriteQueue::of_file("order.db");
  auto first = must(queue->wait(5s));
  std::mutex mutex;
  std::vector<int> served;
  std::vector<std::thread> writers;
  // Each thread is started only once the one before it is seen waiting, so the order of asking is
  // fixed at 0 to 4 and does not depend on the scheduler.
  for (int writer = 0; writer < 5; ++writer) {
    writers.emplace_back([&, writer] {
      auto turn = must(queue->wait(60s));
      std::scoped_lock lock(mutex);
      served.push_back(writer);
    });
    until_waiting(*queue, writer + 1);
  }
  // Overwriting the turn with an empty one gives it up, which lets writer 0 in; each writer's own
  // turn goes at the end of its lambda and lets in the next.
  first = {};
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(served, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(queue->waiting(), 0);
}

TEST(WriteQueue, AWriterThatWaitsTooLongLeavesTheQueue) {
  const auto queue = WriteQueue::of_file("leave.db");
  auto first = must(queue->wait(5s));
  const Error error = must_fail(queue->wait(0ms));
  EXPECT_TRUE(error.is(Code::busy)) << error.text();
  EXPECT_EQ(queue->waiting(), 0);
  first = {};
  EXPECT_TRUE(must(queue->wait(0ms)));
}

TEST(WriteQueue, IsOneForEachFileWhileItIsHeld) {
  const auto queue = WriteQueue::of_file("a.db");
  EXPECT_EQ(WriteQueue::of_file("a.db"), queue);
  EXPECT_NE(WriteQueue::of_file("b.db"), queue);
  auto turn = must(queue->wait(5s));
  EXPECT_TRUE(must(WriteQueue::of_file("b.db")->wait(0ms))) << "another file's writer goes on";
}

class TransactionsInTurn : public Database {
 protected:
  void SetUp() override {
    must(db.set_pragma("journal_mode", "wal"));
    must(db.run("CREATE TABLE t(a UNIQUE)"));
  }

  // Whether the queue gives a turn at once, with nobody waiting.
  bool free() const { return must(queue->wait(0ms)) && queue->waiting() == 0; }

  std::shared_ptr<WriteQueue> queue = WriteQueue::of_file(path());
};

TEST_F(TransactionsInTurn, HandTheTurnOnWhenTheyEnd) {
  Connection waiting = open({.busy_timeout = 0ms});
  {
    Transaction write = must(db.begin_in_turn(*queue));
    EXPECT_TRUE(db.in_transaction());
    EXPECT_TRUE(must_fail(waiting.begin_in_turn(*queue)).is(Code::busy)) << "the turn is held";
    // The turn moves with the transaction, so the commit through `moved` frees it although `write`
    // lives on to the end of the block.
    Transaction moved = std::move(write);
    must(db.run("INSERT INTO t VALUES (1)"));
    must(moved.commit());
    EXPECT_TRUE(free()) << "after a commit";
  }
  {
    Transaction dropped = must(db.begin_in_turn(*queue));
    must(db.run("INSERT INTO t VALUES (2)"));
  }
  EXPECT_TRUE(free()) << "after a rollback";
  try {
    Transaction write = must(db.begin_in_turn(*queue));
    throw std::runtime_error("the write stopped");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(db.in_transaction());
  EXPECT_TRUE(free()) << "after an exception";
  // Only the 1 was committed: the 2 was rolled back, and the third transaction threw before it
  // wrote anything.
  EXPECT_EQ(must(db.one<std::int64_t>("SELECT count(*) FROM t")), 1);
}

TEST_F(TransactionsInTurn, HandTheTurnOnWhenTheyCannotBegin) {
  // Another connection that takes the lock outside the queue, as another process's would.
  Connection outside = open();
  Transaction held = must(outside.begin(Begin::immediate));
  Connection writer = open({.busy_timeout = 0ms});
  // The queue's turn is free here, but the lock held by `outside` makes the begin fail, so the
  // turn taken for it has to be given back.
  EXPECT_TRUE(must_fail(writer.begin_in_turn(*queue)).is(Code::busy));
  EXPECT_FALSE(writer.in_transaction());
  EXPECT_TRUE(free());
}

TEST_F(TransactionsInTurn, ACommitThatFailsHoldsTheTurnUntilTheDrop) {
  must(db.run("PRAGMA foreign_keys = ON"));
  must(db.run("CREATE TABLE parent(id INTEGER PRIMARY KEY)"));
  // A deferred foreign key is checked at the commit, so the insert of 7 without a parent succeeds
  // and the commit is what fails.
  must(db.run("CREATE TABLE child(parent REFERENCES parent(id) DEFERRABLE INITIALLY DEFERRED)"));
  {
    Transaction write = must(db.begin_in_turn(*queue));
    must(db.run("INSERT INTO child VALUES (7)"));
    EXPECT_TRUE(must_fail(write.commit()).is(Code::constraint));
    EXPECT_TRUE(must_fail(queue->wait(0ms)).is(Code::busy)) << "still held";
  }
  EXPECT_TRUE(free());
}

TEST_F(TransactionsInTurn, FailAtOnceOnAConnectionInsideOne) {
  Transaction write = must(db.begin_in_turn(*queue));
  const Error error = must_fail(db.begin_in_turn(*queue));
  EXPECT_FALSE(error.is(Code::busy)) << "did not wait for its own turn: " << error.text();
  EXPECT_TRUE(db.in_transaction());
}

}  // namespace
}  // namespace platform::sqlite
