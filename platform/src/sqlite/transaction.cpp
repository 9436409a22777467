/*
 * Ends a transaction by commit or, failing that, by rollback on destruction; a null db_ marks one
 * with nothing left to end.
 */
#include "platform/src/sqlite/transaction.hpp"

#include <utility>

#include <sqlite3.h>

#include "platform/src/sqlite/code.hpp"
#include "platform/src/sqlite/failure.hpp"

namespace platform::sqlite {

Transaction::Transaction(Transaction&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), turn_(std::move(other.turn_)) {}

// Members are destroyed after this body, so the rollback finishes before turn_ goes.
Transaction::~Transaction() {
  if (db_ != nullptr && sqlite3_get_autocommit(db_) == 0) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

Result<void> Transaction::commit() {
  if (db_ == nullptr) return fail(Code::misuse, "transaction has already ended");
  if (const int status = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
      status != SQLITE_OK) {
    return fail(failure(db_, status));
  }
  db_ = nullptr;
  turn_ = {};
  return {};
}

}  // namespace platform::sqlite
