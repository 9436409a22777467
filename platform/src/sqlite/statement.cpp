/*
 * Prepares, binds, steps and recycles SQL statements. The cache takes an idle handle out of its
 * list, or prepares one, and wraps it in a Statement; the caller binds, then steps until no row is
 * left. The Statement's destructor passes the handle back to the cache, which resets it and stores
 * it at the front, or finalises it when it has no home. Lent statements point at their cache, so
 * the cache must outlive them.
 */
#include "platform/src/sqlite/statement.hpp"

#include <climits>
#include <format>
#include <variant>

#include <sqlite3.h>

#include "platform/src/sqlite/code.hpp"
#include "platform/src/sqlite/failure.hpp"

namespace platform::sqlite {
namespace {

// SQLite takes the length as an int, so longer text is refused before the narrowing cast.
Result<int> length_of(std::string_view text) {
  if (text.size() > INT_MAX) return fail(Code::too_big, "SQL text is too long");
  return static_cast<int>(text.size());
}

// Whether anything but blanks, semicolons and comments follows the first statement. Preparing the
// rest answers it exactly as SQLite reads the text.
bool holds_more(sqlite3* db, std::string_view rest) {
  if (rest.empty()) return false;
  sqlite3_stmt* next = nullptr;
  const int status =
      sqlite3_prepare_v3(db, rest.data(), static_cast<int>(rest.size()), 0, &next, nullptr);
  sqlite3_finalize(next);
  // An error counts as more text too: after "SELECT 1;" both "SELECT 2" and a stray word are
  // reported, while a trailing comment prepares to a null handle with SQLITE_OK.
  return status != SQLITE_OK || next != nullptr;
}

// SQLite binds a null pointer as NULL, so empty text and empty bytes point somewhere.
const char* text_data(std::string_view text) { return text.data() != nullptr ? text.data() : ""; }

// Visits the alternatives of an argument's value, binding each at `position` and moving on. SQLite
// numbers parameters from 1.
struct Binder {
  sqlite3_stmt* handle;
  int position = 1;

  Result<void> checked(int status) {
    if (status != SQLITE_OK) return fail(failure(sqlite3_db_handle(handle), status));
    return {};
  }

  Result<void> operator()(std::nullopt_t) { return checked(sqlite3_bind_null(handle, position++)); }
  Result<void> operator()(std::int64_t value) {
    return checked(sqlite3_bind_int64(handle, position++, value));
  }
  Result<void> operator()(std::uint64_t value) {
    if (value > static_cast<std::uint64_t>(INT64_MAX)) {
      // The position has not advanced yet, so the message names the parameter that was refused.
      return fail(Code::range,
                  std::format("parameter {} is {}, more than an INTEGER holds", position, value));
    }
    return (*this)(static_cast<std::int64_t>(value));
  }
  Result<void> operator()(double value) {
    return checked(sqlite3_bind_double(handle, position++, value));
  }
  Result<void> operator()(std::string_view text) {
    return checked(sqlite3_bind_text64(handle, position++, text_data(text), text.size(),
                                       SQLITE_STATIC, SQLITE_UTF8));
  }
  Result<void> operator()(std::span<const std::byte> bytes) {
    // A zero-length zeroblob keeps the value an empty BLOB, where a null data pointer would bind
    // NULL.
    if (bytes.empty()) return checked(sqlite3_bind_zeroblob(handle, position++, 0));
    return checked(
        sqlite3_bind_blob64(handle, position++, bytes.data(), bytes.size(), SQLITE_STATIC));
  }
  Result<void> operator()(Argument::Pointer pointer) {
    // The null destructor means SQLite never frees the pointer; it stays the caller's.
    return checked(
        sqlite3_bind_pointer(handle, position++, pointer.address, pointer.type, nullptr));
  }
  // Each item takes its own position, so three texts starting at 2 fill 2 to 4, and an empty list
  // fills none.
  Result<void> operator()(Argument::Texts texts) {
    for (const std::string& text : texts.items) TRY((*this)(std::string_view(text)));
    return {};
  }
};

}  // namespace

Statement::Statement(StatementCache* home, std::string sql, sqlite3_stmt* handle)
    : home_(home), sql_(std::move(sql)), handle_(handle) {}

// Clearing the source's handle makes its destructor do nothing, so the handle is given back or
// finalised once.
Statement::Statement(Statement&& other) noexcept
    : home_(other.home_),
      sql_(std::move(other.sql_)),
      handle_(std::exchange(other.handle_, nullptr)) {}

Statement::~Statement() {
  if (handle_ == nullptr) return;
  if (home_ != nullptr) {
    home_->give_back(std::move(sql_), handle_);
  } else {
    sqlite3_finalize(handle_);
  }
}

Result<void> Statement::bind(std::span<const Argument> arguments) {
  std::size_t given = 0;
  // One argument may fill several positions, so the positions are summed rather than the arguments
  // counted.
  for (const Argument& argument : arguments) given += argument.positions();
  const auto wanted = static_cast<std::size_t>(sqlite3_bind_parameter_count(handle_));
  if (given != wanted) {
    return fail(Code::range, std::format("statement takes {} parameters, {} given", wanted, given));
  }
  // The same binder serves every visit, which carries the position from one argument to the next.
  Binder binder{handle_};
  for (const Argument& argument : arguments) TRY(std::visit(binder, argument.value()));
  return {};
}

Result<bool> Statement::step() {
  const int status = sqlite3_step(handle_);
  if (status == SQLITE_ROW) return true;
  if (status == SQLITE_DONE) return false;
  return fail(failure(sqlite3_db_handle(handle_), status));
}

StatementCache::StatementCache(sqlite3* db, std::size_t capacity) : db_(db), capacity_(capacity) {}

StatementCache::~StatementCache() {
  for (const Entry& entry : entries_) sqlite3_finalize(entry.handle);
}

Result<Statement> StatementCache::lend(std::string_view sql) {
  if (auto found = index_.find(sql); found != index_.end()) {
    // The entry is moved out before its node is erased, and the handle then belongs to the
    // Statement.
    Entry entry = std::move(*found->second);
    entries_.erase(found->second);
    index_.erase(found);
    return Statement(this, std::move(entry.sql), entry.handle);
  }
  sqlite3_stmt* handle = TRY(prepare(sql, true));
  return Statement(this, std::string(sql), handle);
}

Result<Statement> StatementCache::prepare_once(std::string_view sql) {
  sqlite3_stmt* handle = TRY(prepare(sql, false));
  return Statement(nullptr, std::string(), handle);
}

Result<sqlite3_stmt*> StatementCache::prepare(std::string_view sql, bool persistent) {
  // A default string_view has null data; an empty literal keeps the tail subtraction below valid,
  // and the text is then refused as holding no statement.
  if (sql.data() == nullptr) sql = "";
  const int length = TRY(length_of(sql));
  sqlite3_stmt* handle = nullptr;
  const char* tail = nullptr;
  // NOLINTNEXTLINE(bugprone-suspicious-stringview-data-usage): the length goes with it.
  const int status = sqlite3_prepare_v3(db_, sql.data(), length,
                                        persistent ? SQLITE_PREPARE_PERSISTENT : 0, &handle, &tail);
  if (status != SQLITE_OK) return fail(failure(db_, status));
  if (handle == nullptr) return fail(Code::misuse, "SQL text holds no statement");
  if (holds_more(db_, sql.substr(static_cast<std::size_t>(tail - sql.data())))) {
    sqlite3_finalize(handle);
    return fail(Code::misuse, "SQL text holds more than one statement");
  }
  return handle;
}

void StatementCache::give_back(std::string sql, sqlite3_stmt* handle) {
  // Reset returns the last step's error again, already reported by step, so its result is ignored.
  // It leaves bindings in place, hence the separate clearing, which drops pointers to the caller's
  // text and bytes.
  sqlite3_reset(handle);
  sqlite3_clear_bindings(handle);
  // A second statement for the same text was prepared while the first ran; one is enough.
  if (capacity_ == 0 || index_.contains(sql)) {
    sqlite3_finalize(handle);
    return;
  }
  entries_.push_front({std::move(sql), handle});
  // The key views the string inside the list node, not the moved-from parameter; list nodes stay
  // put, so the view remains valid.
  index_.emplace(entries_.front().sql, entries_.begin());
  if (entries_.size() > capacity_) {
    // The index entry goes first, since its key views the string that pop_back destroys.
    index_.erase(entries_.back().sql);
    sqlite3_finalize(entries_.back().handle);
    entries_.pop_back();
  }
}

}  // namespace platform::sqlite
