#pragma once

#include <utility>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/write_queue.hpp"

struct sqlite3;

namespace platform::sqlite {

// How a transaction takes the database's locks: `deferred` at its first read or write,
// `immediate` takes the write lock at once (so that what it reads stays true until it writes),
// `exclusive` also keeps readers out where the journal mode allows it.
enum class Begin { deferred, immediate, exclusive };

// An open transaction on a connection, begun by `Connection::begin`. It ends with `commit`; when
// it goes without a successful commit it is rolled back, and "ROLLBACK" is sent only while the
// connection is still inside a transaction (SQLite may have ended it already after an error). A
// transaction begun in a writer's turn (see WriteQueue) hands the turn on once it has committed
// or rolled back. It must not outlive its connection and is used on the connection's thread.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  // Commits. When that fails the transaction stays open, and is rolled back when it goes.
  Result<void> commit();

 private:
  friend class Connection;
  Transaction(sqlite3* db, WriteQueue::Turn turn) : db_(db), turn_(std::move(turn)) {}

  sqlite3* db_;  // Null once committed or moved from.
  WriteQueue::Turn turn_;
};

}  // namespace platform::sqlite
