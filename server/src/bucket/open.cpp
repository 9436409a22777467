#include <algorithm>
#include <chrono>
#include <format>
#include <thread>

#include "platform/src/log.hpp"
#include "platform/src/sqlite/code.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/changes.hpp"
#include "server/src/bucket/fulltext_rank.hpp"
#include "server/src/bucket/log_point.hpp"
#include "server/src/bucket/mapping.hpp"
#include "server/src/bucket/schema.hpp"
#include "server/src/bucket/search_hits.hpp"

namespace zarno::server {
namespace {

constexpr int kOldestMigratable = 8;
constexpr auto kBusyTimeout = std::chrono::milliseconds(5000);
// The log's pages past which a commit checkpoints it on its own road. A connection that can be
// kept idle has its log checkpointed by a thread of its own after each commit (see
// idle_connections), so a commit meets this bound only when that thread cannot keep up, finds no
// idle connection of the file, or is kept from finishing by a reader's old snapshot. Ten times
// the library's point, which one screening of a large sender already passes: several such writes
// fit while a background checkpoint runs, and the copy that a commit does make stays under 40 MB
// of 4 KiB pages.
constexpr int kLogPagesBound = 10'000;

bool migratable(std::int64_t version) {
  return version >= kOldestMigratable && version < Bucket::kSchemaVersion;
}

struct FileState {
  std::int64_t version = 0;
  bool has_tables = false;

  bool empty() const { return version == 0 && !has_tables; }
};

Result<FileState> file_state(sqlite::Connection& db) {
  FileState state;
  state.version = TRY(db.one<std::int64_t>("PRAGMA user_version"));
  state.has_tables =
      TRY(db.one<bool>("SELECT EXISTS (SELECT 1 FROM sqlite_master WHERE type = 'table')"));
  return state;
}

// Creates every object of the schema in the caller's write. The connection keeps the file
// readable by its owner alone.
Result<void> create(sqlite::Connection& db, sqlite::Transaction write) {
  TRY(db.run_script(bucket::main_schema()));
  TRY(db.run_script(bucket::second_schema()));
  TRY(db.run_script(bucket::fulltext_schema()));
  if (TRY(bucket::insert_replica_seed(db))) TRY(bucket::seed_replica(db));
  TRY(bucket::install_replica_triggers(db));
  TRY(db.run_script(std::format("PRAGMA user_version = {};", Bucket::kSchemaVersion)));
  TRY(bucket::create_membership(db));
  return write.commit();
}

// The connection settings, then the schema: nothing more on a current file. A new or older file
// is created or migrated under the write lock, after reading its version again there, so that
// openers racing on one file see either none of the work or all of it.
Result<void> init(sqlite::Connection& db, std::string_view key, const std::string& path) {
  TRY(db.set_pragma("key", key));
  TRY(db.run_script("PRAGMA temp_store = MEMORY;"));
  TRY(db.run_script("PRAGMA foreign_keys = ON;"));
  auto state = TRY(file_state(db));
  if (state.version == Bucket::kSchemaVersion) return {};
  if (!state.empty() && !migratable(state.version))
    return fail(bucket::unsupported_version(state.version));

  auto write = TRY(db.begin_in_turn(*sqlite::WriteQueue::of_file(path)));
  state = TRY(file_state(db));
  if (state.version == Bucket::kSchemaVersion) return {};
  if (state.empty()) {
    TRY(create(db, std::move(write)));
    notify_bucket_changed(path);
    return {};
  }
  if (migratable(state.version)) {
    return bucket::migrate(db, std::move(write), static_cast<int>(state.version));
  }
  return fail(bucket::unsupported_version(state.version));
}

bool busy(const Error& error) {
  return error.is(sqlite::Code::busy) || error.is(sqlite::Code::locked);
}

// Switches the file to WAL. The switch needs the file to itself and can fail at once with a busy
// error while another connection still reads it in the old mode, whatever the busy timeout, so it
// is retried until the timeout has passed.
Result<void> use_wal(sqlite::Connection& db) {
  if (TRY(db.one<std::string>("PRAGMA journal_mode")) == "wal") return {};
  const auto deadline = std::chrono::steady_clock::now() + kBusyTimeout;
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    auto mode = db.one<std::string>("PRAGMA journal_mode = WAL");
    if (mode && *mode == "wal") return {};
    if (!mode && !busy(mode.error())) return fail(std::move(mode).error());
    if (std::chrono::steady_clock::now() >= deadline) {
      if (!mode) return fail(std::move(mode).error());
      return fail(std::format("the bucket stays in journal mode {}", quoted(*mode)));
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(50));
  }
}

}  // namespace

Result<Bucket> Bucket::open(std::string_view path, std::string_view key) {
  auto canonical = canonical_bucket_path(path);
  // A URI may carry options of its own, so only a plain path shares connections.
  const bool plain = !path.starts_with("file:");
  auto before = plain ? bucket::identity_of(canonical, key) : std::nullopt;
  if (before) {
    if (auto kept = bucket::take_idle(canonical, *before)) {
      TRY(bucket::seal_clear_passwords(*kept, canonical));
      return Bucket(std::move(canonical), *std::move(kept), std::move(before));
    }
  }
  // A commit's membership update runs some twenty statements of its own; with those of the write
  // around it they pass the connection's default cache, and each would be prepared again.
  auto db = TRY(sqlite::Connection::open(
      path, {.uri = true, .busy_timeout = kBusyTimeout, .cached_statements = 128}));
  TRY(init(db, key, canonical));
  TRY(use_wal(db));
  TRY(db.run_script("PRAGMA synchronous = NORMAL;"));
  TRY(bucket::map_file(db, bucket::kMappedBytes));
  TRY(bucket::add_fulltext_rank(db));
  TRY(bucket::add_search_grouping(db));
  if (plain) {
    TRY(db.run_script(std::format("PRAGMA wal_autocheckpoint = {};", kLogPagesBound)));
    TRY(db.run_script(std::format("PRAGMA journal_size_limit = {};", bucket::log_size_limit())));
  }
  TRY(bucket::seal_clear_passwords(db, canonical));
  // The connection is kept later only when the file is the one that was there before it was
  // opened, so that a file replaced meanwhile is never taken for the one it holds.
  auto after = plain ? bucket::identity_of(canonical, key) : std::nullopt;
  if (before != after) after.reset();
  return Bucket(std::move(canonical), std::move(db), std::move(after));
}

Bucket::Bucket(Bucket&& other) noexcept
    : path_(std::move(other.path_)),
      db_(std::move(other.db_)),
      identity_(std::exchange(other.identity_, std::nullopt)) {}

Bucket& Bucket::operator=(Bucket&& other) noexcept {
  if (this != &other) {
    keep_connection();
    path_ = std::move(other.path_);
    db_ = std::move(other.db_);
    identity_ = std::exchange(other.identity_, std::nullopt);
  }
  return *this;
}

Bucket::~Bucket() { keep_connection(); }

void Bucket::keep_connection() {
  if (!identity_) return;
  if (!db_.in_transaction()) bucket::keep_idle(path_, *std::move(identity_), std::move(db_));
  identity_.reset();
}

Result<Bucket> Bucket::open_replica_reader(std::string_view path, std::string_view key) {
  // A commit's membership update runs some twenty statements of its own; with those of the write
  // around it they pass the connection's default cache, and each would be prepared again.
  auto db = TRY(sqlite::Connection::open(
      path, {.access = sqlite::Access::read_only, .create = false, .busy_timeout = kBusyTimeout}));
  TRY(db.set_pragma("key", key));
  TRY(db.run_script("PRAGMA temp_store = MEMORY;"));
  TRY(bucket::add_fulltext_rank(db));
  TRY(bucket::add_search_grouping(db));
  return Bucket(canonical_bucket_path(path), std::move(db));
}

void Bucket::record_problem(std::string_view place, std::optional<std::uint16_t> status,
                            std::optional<std::string_view> code, std::string_view reason) {
  log::warn(place, reason);
  auto kept = db_.run(
      "INSERT INTO problems(at, place, status, code, reason) "
      "VALUES (strftime('%Y-%m-%dT%H:%M:%fZ', 'now'), ?1, ?2, ?3, ?4)",
      place, status, code, reason);
  if (!kept) {
    log::error("problems", "keeping that problem failed", {{"error", kept.error().full()}});
    return;
  }
  notify_bucket_changed(path_);
}

Result<void> Bucket::checkpoint(bool truncate) {
  std::unique_lock<std::mutex> held;
  if (truncate) held = bucket::hold_background_checkpoints();
  auto busy = TRY(db_.one<std::int64_t>(truncate ? "PRAGMA wal_checkpoint(TRUNCATE)"
                                                 : "PRAGMA wal_checkpoint(PASSIVE)"));
  if (truncate && busy == 1) {
    return fail("WAL checkpoint could not finish because the database is busy");
  }
  return {};
}

void Bucket::compact() {
  auto compacted = [&]() -> Result<void> {
    TRY(db_.run_script("VACUUM;"));
    return checkpoint(true);
  }();
  if (!compacted) {
    record_problem("bucket", std::nullopt, std::nullopt, "compaction: " + compacted.error().full());
  }
}

Result<ReplicaState> Bucket::replica_state() {
  return db_.one<ReplicaState>(
      "SELECT bucket_id, epoch, CAST(revision AS TEXT) FROM replica_state WHERE id = 1");
}

Result<std::int64_t> Bucket::replica_revision() {
  return db_.one<std::int64_t>("SELECT revision FROM replica_state WHERE id = 1");
}

Result<void> Bucket::disable_replica_log() {
  auto write = TRY(begin_write());
  auto drop = [&](std::string_view table) {
    return db_.run_script(
        std::format("DROP TRIGGER IF EXISTS replica_{0}_ai;\n"
                    "DROP TRIGGER IF EXISTS replica_{0}_au;\n"
                    "DROP TRIGGER IF EXISTS replica_{0}_ad;",
                    table));
  };
  TRY(drop("messages"));
  for (const auto& table : bucket::replica_tables()) TRY(drop(table.table));
  auto removed = TRY(db_.run("DELETE FROM replica_changes"));
  TRY(write.commit());
  if (removed > 0) (void)checkpoint(true);
  return {};
}

}  // namespace zarno::server
