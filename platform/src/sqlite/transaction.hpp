#pragma once

#include "platform/src/error.hpp"

struct sqlite3;

namespace platform::sqlite {

// How a transaction takes the database's locks: `deferred` at its first read or write,
// `immediate` takes the write lock at once (so that what it reads stays true until it writes),
// `exclusive` also keeps readers out where the journal mode allows it.
enum class Begin { deferred, immediate, exclusive };

// An open transaction on a connection, begun by `Connection::begin`. It ends with `commit`; when
// it goes without a successful commit it is rolled back, and "ROLLBACK" is sent only while the
// connection is still inside a transaction (SQLite may have ended it already after an error). It
// must not outlive its connection and is used on the connection's thread.
class Transaction {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  // Commits. When that fails the transaction stays open, and is rolled back when it goes.
  Result<void> commit();

 private:
  friend class Connection;
  explicit Transaction(sqlite3* db) : db_(db) {}

  sqlite3* db_;  // Null once committed or moved from.
};

}  // namespace platform::sqlite
