#pragma once

#include <cstddef>
#include <list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/argument.hpp"
#include "platform/src/sqlite/row.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::sqlite {

class StatementCache;

// A prepared statement lent for one use on the connection's thread. When it goes it is reset and
// its bindings cleared, and it returns to the cache it came from, or is finalised if it came from
// none.
class Statement {
 public:
  Statement(StatementCache* home, std::string sql, sqlite3_stmt* handle);
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  ~Statement();

  // Binds the arguments at positions 1 to n in order. When they fill another number of positions
  // than the statement has parameters, it fails and binds nothing. Text and bytes are not copied:
  // the arguments must outlive the steps that follow.
  Result<void> bind(std::span<const Argument> arguments);

  // Runs to the next row: true when there is one, false when the statement is done.
  Result<bool> step();

  // The current row, valid until the next step.
  Row row() const { return Row(handle_); }

  sqlite3_stmt* handle() const { return handle_; }

 private:
  StatementCache* home_;
  std::string sql_;
  sqlite3_stmt* handle_;
};

// The idle prepared statements of one connection, keyed by their SQL text; beyond its capacity the
// least recently used is finalised. A statement in use is out of the cache, so asking again for the
// same text while it runs prepares a second one. Used on the connection's thread only.
class StatementCache {
 public:
  StatementCache(sqlite3* db, std::size_t capacity);
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache();

  // The idle statement for this text, or a newly prepared one that will be kept after use.
  Result<Statement> lend(std::string_view sql);

  // A newly prepared statement that is finalised after use: for texts that should not linger.
  Result<Statement> prepare_once(std::string_view sql);

 private:
  friend class Statement;

  struct Entry {
    std::string sql;
    sqlite3_stmt* handle;
  };

  Result<sqlite3_stmt*> prepare(std::string_view sql, bool persistent);
  void give_back(std::string sql, sqlite3_stmt* handle);

  sqlite3* db_;
  std::size_t capacity_;
  std::list<Entry> entries_;  // Most recently used first.
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;  // Keys view entries_.
};

}  // namespace platform::sqlite
