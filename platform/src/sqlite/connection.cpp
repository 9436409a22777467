#include "platform/src/sqlite/connection.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <format>
#include <thread>
#include <tuple>

#include <sqlite3.h>

#include "platform/src/files.hpp"
#include "platform/src/sqlite/failure.hpp"
#include "platform/src/sqlite/statement.hpp"

namespace platform::sqlite {
namespace {

// Owns the connection handle; declared before the statement cache so that it closes last.
struct Handle {
  sqlite3* db;

  explicit Handle(sqlite3* db) : db(db) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { sqlite3_close_v2(db); }
};

// How long a statement waits for another connection's lock, counted from its first busy answer.
struct BusyWait {
  std::chrono::milliseconds timeout;
  std::chrono::steady_clock::time_point since;
};

// SQLite's handler called on each busy answer: it waits a short step and tries again until the
// time-out. SQLite's own handler sleeps up to 100 ms a step, so that with many writers on a file,
// whose transactions last a millisecond or two, some waited for seconds while the lock stood free
// most of the time; steps of a tenth of a millisecond, then of a millisecond, take it soon after
// it is let go.
int wait_busy(void* context, int count) {
  auto& wait = *static_cast<BusyWait*>(context);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) wait.since = now;
  if (now - wait.since >= wait.timeout) return 0;
  std::this_thread::sleep_for(count < 20 ? std::chrono::microseconds(100)
                                         : std::chrono::microseconds(1000));
  return 1;
}

int open_flags(const Options& options) {
  int flags = SQLITE_OPEN_NOMUTEX;
  if (options.access == Access::read_only) {
    flags |= SQLITE_OPEN_READONLY;
  } else {
    flags |= SQLITE_OPEN_READWRITE | (options.create ? SQLITE_OPEN_CREATE : 0);
  }
  if (options.uri) flags |= SQLITE_OPEN_URI;
  if (options.memory) flags |= SQLITE_OPEN_MEMORY;
  return flags;
}

Result<std::string> c_text(std::string_view text, std::string_view what) {
  if (text.contains('\0')) return fail(Code::misuse, std::format("{} holds a NUL", what));
  return std::string(text);
}

bool is_pragma_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.';
  });
}

std::string string_literal(std::string_view text) {
  std::string literal = "'";
  for (const char c : text) {
    literal += c;
    if (c == '\'') literal += c;
  }
  return literal + "'";
}

// Whether the connection writes to a file of its own on the disk.
bool writes_a_file(std::string_view path, const Options& options) {
  return options.access == Access::read_write && !options.memory && !path.empty() &&
         path != ":memory:";
}

// A database file and the journal, log and shared-memory files beside it are their owner's
// alone. SQLite makes the latter with the database file's mode, so a new file is made private
// before SQLite opens it; one named by a URI, or made before, is made private just after.
Result<void> keep_files_private(sqlite3* db) {
  const char* name = sqlite3_db_filename(db, "main");
  if (name == nullptr || *name == '\0') return {};
  const std::string file(name);
  for (const auto* suffix : {"", "-journal", "-wal", "-shm"}) {
    TRY(files::keep_private(file + suffix));
  }
  return {};
}

constexpr std::string_view begin_statement(Begin mode) {
  switch (mode) {
    case Begin::deferred: return "BEGIN DEFERRED";
    case Begin::immediate: return "BEGIN IMMEDIATE";
    case Begin::exclusive: return "BEGIN EXCLUSIVE";
  }
  return "BEGIN";
}

}  // namespace

struct Connection::State {
  Handle handle;
  StatementCache cache;
  BusyWait busy;
  std::chrono::steady_clock::time_point deadline;

  State(sqlite3* db, std::size_t capacity, std::chrono::milliseconds timeout)
      : handle(db), cache(db, capacity), busy{.timeout = timeout, .since = {}} {}
  sqlite3* db() const { return handle.db; }
};

Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection& Connection::operator=(Connection&&) noexcept = default;
Connection::~Connection() = default;

Result<Connection> Connection::open(std::string_view path, const Options& options) {
  const std::string name = TRY(c_text(path, "database path"));
  const bool on_disk = writes_a_file(path, options);
  if (on_disk && options.create && !(options.uri && path.starts_with("file:"))) {
    // A file that cannot be made here is SQLite's to report, with its own code.
    std::ignore = files::make_private_file(name);
  }
  sqlite3* db = nullptr;
  const int status = sqlite3_open_v2(name.c_str(), &db, open_flags(options), nullptr);
  // SQLite gives a handle even when it fails, to tell why; the state closes it either way.
  auto state = std::make_unique<State>(
      db, options.cached_statements, std::max(options.busy_timeout, std::chrono::milliseconds(0)));
  if (status != SQLITE_OK) return fail(failure(db, status));
  if (on_disk) TRY(keep_files_private(db));
  sqlite3_busy_handler(db, wait_busy, &state->busy);
  return Connection(std::move(state));
}

Result<std::int64_t> Connection::run_bound(std::string_view sql,
                                           std::span<const Argument> arguments) {
  sqlite3* db = state_->db();
  auto statement = TRY(state_->cache.lend(sql));
  TRY(statement.bind(arguments));
  const sqlite3_int64 before = sqlite3_total_changes64(db);
  if (TRY(statement.step())) {
    return fail(Code::misuse, "statement gives rows, which only a query reads");
  }
  // SQLite leaves the count of the last insert, update or delete in place after other statements.
  return sqlite3_total_changes64(db) == before ? 0 : sqlite3_changes64(db);
}

Result<void> Connection::visit(std::string_view sql, std::span<const Argument> arguments,
                               RowVisitor visitor) {
  auto statement = TRY(state_->cache.lend(sql));
  TRY(statement.bind(arguments));
  while (TRY(statement.step())) {
    if (!TRY(visitor(statement.row()))) break;
  }
  return {};
}

Result<void> Connection::add_fulltext_function(std::string_view name, FulltextFunction function) {
  const std::string text = TRY(c_text(name, "function name"));
  // The library hands out its full-text interface only through a statement that writes it into
  // a pointer bound to it.
  fts5_api* api = nullptr;
  {
    auto statement = TRY(state_->cache.prepare_once("SELECT fts5(?1)"));
    if (const int status = sqlite3_bind_pointer(statement.handle(), 1, static_cast<void*>(&api),
                                                "fts5_api_ptr", nullptr);
        status != SQLITE_OK) {
      return fail(failure(state_->db(), status));
    }
    while (TRY(statement.step())) {
    }
  }
  if (api == nullptr) return fail(Code::misuse, "the library has no full-text tables");
  if (const int status = api->xCreateFunction(api, text.c_str(), nullptr, function, nullptr);
      status != SQLITE_OK) {
    return fail(failure(state_->db(), status));
  }
  return {};
}

Result<void> Connection::add_function(std::string_view name, int arguments, Function function) {
  const std::string text = TRY(c_text(name, "function name"));
  if (const int status = sqlite3_create_function_v2(state_->db(), text.c_str(), arguments,
                                                    SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                                    function, nullptr, nullptr, nullptr);
      status != SQLITE_OK) {
    return fail(failure(state_->db(), status));
  }
  return {};
}

Result<void> Connection::run_script(std::string_view script) {
  const std::string text = TRY(c_text(script, "SQL script"));
  if (const int status = sqlite3_exec(state_->db(), text.c_str(), nullptr, nullptr, nullptr);
      status != SQLITE_OK) {
    return fail(failure(state_->db(), status));
  }
  return {};
}

Result<void> Connection::set_pragma(std::string_view name, std::string_view value) {
  if (!is_pragma_name(name)) {
    return fail(Code::misuse, std::format("{} is not a pragma name", quoted(name)));
  }
  TRY(c_text(value, "pragma value"));
  auto statement =
      TRY(state_->cache.prepare_once(std::format("PRAGMA {} = {}", name, string_literal(value))));
  while (TRY(statement.step())) {
  }
  return {};
}

Result<Transaction> Connection::begin(Begin mode) {
  TRY(run(begin_statement(mode)));
  return Transaction(state_->db(), {});
}

Result<Transaction> Connection::begin_in_turn(WriteQueue& queue) {
  // Inside a transaction, beginning fails at once; the turn may be this connection's own.
  if (in_transaction()) return begin(Begin::immediate);
  auto turn = TRY(queue.wait(state_->busy.timeout));
  TRY(run(begin_statement(Begin::immediate)));
  return Transaction(state_->db(), std::move(turn));
}

std::int64_t Connection::changes() const { return sqlite3_changes64(state_->db()); }

std::int64_t Connection::last_insert_rowid() const {
  return sqlite3_last_insert_rowid(state_->db());
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(state_->db()) == 0; }

void Connection::interrupt() const { sqlite3_interrupt(state_->db()); }

namespace {

// Asked every thousand steps of a statement: a non-zero answer interrupts it. It interrupts once,
// so that what ends the statement's transaction (a rollback) still runs.
int past_deadline(void* given) {
  auto& deadline = *static_cast<std::chrono::steady_clock::time_point*>(given);
  if (std::chrono::steady_clock::now() < deadline) return 0;
  deadline = std::chrono::steady_clock::time_point::max();
  return 1;
}

constexpr int kStepsBetweenClockReads = 1000;

}  // namespace

void Connection::stop_at(std::optional<std::chrono::steady_clock::time_point> deadline) {
  if (!deadline) {
    sqlite3_progress_handler(state_->db(), 0, nullptr, nullptr);
    return;
  }
  state_->deadline = *deadline;
  sqlite3_progress_handler(state_->db(), kStepsBetweenClockReads, past_deadline, &state_->deadline);
}

std::string Connection::file_name() const {
  const char* name = sqlite3_db_filename(state_->db(), "main");
  return name != nullptr ? name : "";
}

Error Connection::no_row() { return {Code::not_found, "query gave no row"}; }

}  // namespace platform::sqlite
