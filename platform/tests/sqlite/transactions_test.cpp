/*
 * Checks when a transaction's work lasts, who has to wait for whom, and how a running statement is
 * stopped. A Transaction object rolls back when it goes out of scope uncommitted, so the tests use
 * inner blocks to choose the moment that happens. Second connections on the same file show what
 * others can see, and WAL mode, set for each test, lets them read while one connection writes.
 */
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "platform/tests/sqlite/database.hpp"

namespace platform::sqlite {
namespace {

using namespace std::chrono_literals;

class Transactions : public Database {
 protected:
  void SetUp() override {
    must(db.set_pragma("journal_mode", "wal"));
    must(db.run("CREATE TABLE t(a)"));
  }

  static std::int64_t rows(Connection& connection) {
    return must(connection.one<std::int64_t>("SELECT count(*) FROM t"));
  }
};

TEST_F(Transactions, RollBackUnlessCommitted) {
  {
    // Not used again by name: its destructor at the end of the block does the rolling back.
    Transaction dropped = must(db.begin());
    must(db.run("INSERT INTO t VALUES (1)"));
    EXPECT_TRUE(db.in_transaction());
  }
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(rows(db), 0);

  Transaction kept = must(db.begin(Begin::immediate));
  must(db.run("INSERT INTO t VALUES (2)"));
  // The duty to end the transaction moves along, so the emptied `kept` must do nothing when it is
  // destroyed.
  Transaction moved = std::move(kept);
  must(moved.commit());
  EXPECT_FALSE(db.in_transaction());
  Connection other = open();
  // A connection of its own sees committed rows alone: the 2 is there and the 1 is not.
  EXPECT_EQ(rows(other), 1);
  EXPECT_EQ(must_fail(moved.commit()).text(), "transaction has already ended");
}

TEST_F(Transactions, AWriterWaitsOutTheBusyTimeoutWhileReadersGoOn) {
  Connection other = open({.busy_timeout = 50ms});
  // An immediate transaction takes the write lock at once, so the other connection is stopped at
  // its begin and not later at a write.
  Transaction write = must(db.begin(Begin::immediate));
  must(db.run("INSERT INTO t VALUES (1)"));

  const auto started = std::chrono::steady_clock::now();
  const Error error = must_fail(other.begin(Begin::immediate));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
  EXPECT_EQ(error.text(), "database is locked");
  EXPECT_TRUE(error.is(Code::busy));
  EXPECT_FALSE(other.in_transaction());
  EXPECT_EQ(rows(other), 0) << "a reader sees the last commit";

  must(write.commit());
  Transaction next = must(other.begin(Begin::immediate));
  EXPECT_EQ(rows(other), 1);
}

TEST_F(Transactions, ACommitThatFailsLeavesItToTheDropToRollBack) {
  Connection other = open({.busy_timeout = 50ms});
  {
    // A deferred transaction whose snapshot is older than another's commit cannot write.
    Transaction stale = must(db.begin());
    // This read fixes the snapshot. Without it the deferred transaction would have none yet, and
    // the insert below would start from the other's commit and succeed.
    EXPECT_EQ(rows(db), 0);
    must(other.run("INSERT INTO t VALUES (1)"));
    // Waiting cannot help here, as the snapshot stays old; the transaction has to end and begin
    // again. The failure does not end it, so the drop does.
    const Error error = must_fail(db.run("INSERT INTO t VALUES (2)"));
    EXPECT_TRUE(error.is(Code::busy)) << error.text();
    EXPECT_TRUE(db.in_transaction());
  }
  EXPECT_FALSE(db.in_transaction());
  EXPECT_EQ(rows(db), 1);
}

TEST_F(Transactions, InterruptStopsTheRunningStatementFromAnotherThread) {
  std::atomic<bool> done = false;
  std::thread interrupter([&] {
    // An interrupt while nothing runs does nothing, so it is repeated until the query ends.
    for (int tries = 0; !done && tries < 1000; ++tries) {
      db.interrupt();
      std::this_thread::sleep_for(5ms);
    }
  });
  // The recursion has no end condition, so an interrupt is the one way out of it.
  const auto outcome = db.one<std::int64_t>(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) FROM n");
  // Set before the join so that the thread leaves its loop, and joined before any check, because
  // destroying a thread that is still joinable ends the program.
  done = true;
  interrupter.join();
  const Error error = must_fail(outcome);
  EXPECT_EQ(error.text(), "interrupted");
  EXPECT_TRUE(error.is(Code::interrupted));
  EXPECT_EQ(rows(db), 0) << "the connection goes on";
}

TEST_F(Transactions, ADeadlineStopsTheStatementRunningAtItAndLetsTheNextOnesRun) {
  db.stop_at(std::chrono::steady_clock::now() + 20ms);
  {
    Transaction read = must(db.begin());
    const Error error = must_fail(db.one<std::int64_t>(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT max(i) FROM n"));
    EXPECT_TRUE(error.is(Code::interrupted)) << error.text();
    // The deadline has passed by now, yet it stops just the statement that was running when it
    // came.
    EXPECT_EQ(rows(db), 0) << "what runs after it is not stopped";
  }
  EXPECT_FALSE(db.in_transaction()) << "and the transaction rolls back";
  db.stop_at(std::nullopt);
}

}  // namespace
}  // namespace platform::sqlite
