#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/argument.hpp"
#include "platform/src/sqlite/code.hpp"
#include "platform/src/sqlite/row.hpp"
#include "platform/src/sqlite/transaction.hpp"
#include "platform/src/sqlite/write_queue.hpp"

struct sqlite3_context;
struct sqlite3_value;
struct Fts5ExtensionApi;
struct Fts5Context;

namespace platform::sqlite {

// Whether a connection may write.
enum class Access { read_write, read_only };

// How a connection is opened.
struct Options {
  Access access = Access::read_write;
  // Creates the file when it is missing (read-write connections only).
  bool create = true;
  // Reads the path as a "file:" URI when it is one.
  bool uri = false;
  // Keeps the database in memory; the path only names it.
  bool memory = false;
  // How long a statement that meets another connection's lock retries before failing busy.
  std::chrono::milliseconds busy_timeout{5000};
  // How many idle prepared statements the connection keeps.
  std::size_t cached_statements = 32;
};

// The arguments of one call, bound in the order given.
template <class... Args>
std::array<Argument, sizeof...(Args)> arguments(const Args&... args) {
  return {Argument(args)...};
}

// Calls a reader for each row until it asks to stop (gives false) or fails. It refers to the
// reader, so it lives only for the call that takes it.
class RowVisitor {
 public:
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, RowVisitor> &&
             std::is_invocable_r_v<Result<bool>, F&, const Row&>)
  RowVisitor(F&& reader)
      : reader_(std::addressof(reader)), call_([](void* reader, const Row& row) -> Result<bool> {
          return (*static_cast<std::remove_reference_t<F>*>(reader))(row);
        }) {}

  Result<bool> operator()(const Row& row) const { return call_(reader_, row); }

 private:
  void* reader_;
  Result<bool> (*call_)(void*, const Row&);
};

// One connection to an SQLite database, closed when it goes. It is moved, never copied, and used by
// one thread at a time (only `interrupt` may be called from another). Each text of SQL holds
// exactly one statement, whose parameters are bound from the arguments at positions 1 to n (see
// Argument); a number of arguments that differs from the statement's parameters fails before the
// statement runs. Prepared statements are kept per connection, keyed by their text, and reused
// reset and unbound. Every failure is an Error whose kind is a `Code` and whose text is SQLite's
// own message, or one of the refusals that `Code` lists.
class Connection {
 public:
  // Opens or creates the database at `path` (a file, a "file:" URI, or ":memory:"). A connection
  // that may write leaves the database file and the files SQLite keeps beside it readable by
  // their owner alone.
  static Result<Connection> open(std::string_view path, const Options& options = {});

  Connection(Connection&&) noexcept;
  Connection& operator=(Connection&&) noexcept;
  ~Connection();

  // Runs a statement that gives no rows and returns how many rows it inserted, changed or deleted
  // (0 for one that changes no table rows, such as a CREATE). A statement that gives a row fails.
  template <class... Args>
  Result<std::int64_t> run(std::string_view sql, const Args&... args) {
    return run_bound(sql, arguments(args...));
  }
  Result<std::int64_t> run_bound(std::string_view sql, std::span<const Argument> arguments);

  // Every row, read as `T...` (see Record).
  template <class... T, class... Args>
  Result<std::vector<Record<T...>>> query(std::string_view sql, const Args&... args) {
    std::vector<Record<T...>> records;
    TRY(visit(sql, arguments(args...), [&](const Row& row) -> Result<bool> {
      records.push_back(TRY(read_record<T...>(row)));
      return true;
    }));
    return records;
  }

  // The first row, read as `T...`; no row fails with `Code::not_found`.
  template <class... T, class... Args>
  Result<Record<T...>> one(std::string_view sql, const Args&... args) {
    auto record = TRY(optional<T...>(sql, args...));
    if (!record) return fail(no_row());
    return *std::move(record);
  }

  // The first row, read as `T...`, or nothing when there is none.
  template <class... T, class... Args>
  Result<std::optional<Record<T...>>> optional(std::string_view sql, const Args&... args) {
    std::optional<Record<T...>> record;
    TRY(visit(sql, arguments(args...), [&](const Row& row) -> Result<bool> {
      record = TRY(read_record<T...>(row));
      return false;
    }));
    return record;
  }

  // Calls `on_row` with each row in turn; it gives nothing, or a Result<void> whose error stops
  // the query and is returned. The row is valid only during the call.
  template <class F>
  Result<void> each(std::string_view sql, std::initializer_list<Argument> arguments, F&& on_row) {
    return visit(sql, std::span(arguments.begin(), arguments.size()),
                 [&](const Row& row) -> Result<bool> {
                   if constexpr (std::is_void_v<std::invoke_result_t<F&, const Row&>>) {
                     on_row(row);
                   } else {
                     TRY(on_row(row));
                   }
                   return true;
                 });
  }

  // Runs the query, handing `visitor` each row while it asks for more.
  Result<void> visit(std::string_view sql, std::span<const Argument> arguments, RowVisitor visitor);

  // Runs a script of any number of statements without parameters, such as a schema; rows that its
  // statements give are ignored. The first failing statement ends it.
  Result<void> run_script(std::string_view script);

  // Sets a pragma, writing `value` as an SQL string literal; what the pragma answers is ignored.
  // The statement is not kept, so a key given this way does not linger in the connection.
  Result<void> set_pragma(std::string_view name, std::string_view value);

  // A function of the full-text tables' queries, called for each row as NAME(table, arguments...)
  // with the library's interface to the row's match, the call's result to set and its arguments
  // after the table.
  using FulltextFunction = void (*)(const Fts5ExtensionApi* api, Fts5Context* match,
                                    sqlite3_context* result, int count, sqlite3_value** arguments);

  // Adds `function` under `name` to the full-text tables of this connection, for as long as it
  // lives; a name given again takes the new function.
  Result<void> add_fulltext_function(std::string_view name, FulltextFunction function);

  // A function of SQL, called as NAME(arguments...) with the call's result to set and its
  // arguments; it reads an `Argument::Pointer` with sqlite3_value_pointer.
  using Function = void (*)(sqlite3_context* result, int count, sqlite3_value** arguments);

  // Adds `function` of `arguments` arguments under `name` to this connection, for as long as it
  // lives, for statements run on it alone: triggers and views cannot call it. A name given again
  // with as many arguments takes the new function.
  Result<void> add_function(std::string_view name, int arguments, Function function);

  // Begins a transaction (see Transaction).
  Result<Transaction> begin(Begin mode = Begin::deferred);

  // Begins a transaction that takes the write lock at once, as `Begin::immediate` does, once
  // `queue` has given this writer its turn; the turn is awaited for no longer than the busy
  // timeout, then held until the transaction has ended. Beginning that fails hands the turn on;
  // on a connection already inside a transaction it fails at once, without waiting.
  Result<Transaction> begin_in_turn(WriteQueue& queue);

  // The rows changed by the most recent insert, update or delete, and the rowid of the most
  // recent insert, as SQLite counts them.
  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;

  // Whether a transaction is open (one begun here, or by a statement such as "BEGIN").
  bool in_transaction() const;

  // Makes the statement running on this connection stop soon with `Code::interrupted`. Safe to call
  // from any thread while the connection lives.
  void interrupt() const;

  // Makes the statement that is running on this connection at `deadline`, or the next one to
  // run after it, stop soon with `Code::interrupted`; the statements after that one run as
  // usual. None lifts the deadline.
  void stop_at(std::optional<std::chrono::steady_clock::time_point> deadline);

  // The path of the main database file; empty for a database in memory or a temporary one.
  std::string file_name() const;

 private:
  struct State;
  explicit Connection(std::unique_ptr<State> state);
  static Error no_row();

  std::unique_ptr<State> state_;
};

}  // namespace platform::sqlite
