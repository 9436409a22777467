/*
 * Keeps the thread of messages in step with their "thread:" tags and the merge edges, and moves
 * notes, names and states along when conversations merge. The free functions work inside a
 * transaction that their caller holds; the Bucket methods that write take it with begin_write and
 * commit last, so an early return on failure commits nothing. A merge adds an edge to thread_merge
 * and then runs the repair statement, which rewrites messages.thread. Names, notes and states are
 * stored under the resolved thread, so their readers and writers resolve the given thread first.
 */
#include "server/src/bucket/threads.hpp"

#include <format>

#include "model/src/sql_query.hpp"
#include "model/src/thread_merge.hpp"
#include "model/src/view_listing.hpp"
#include "server/src/bucket/bucket.hpp"

namespace zarno::server::bucket {
namespace {

// The messages' threads follow their "thread:" tags through the merge edges. The join from the
// affected messages to their tags is written CROSS JOIN so that the planner starts from the few
// affected messages rather than from every thread tag.
constexpr std::string_view kRepairThreads = R"(WITH RECURSIVE
input_messages(message_id) AS (
    SELECT value FROM json_each(?1) WHERE value IS NOT NULL
),
input_threads(thread) AS (
    SELECT value FROM json_each(?2) WHERE value IS NOT NULL
),
affected_threads(thread) AS (
    SELECT thread FROM input_threads
    UNION
    SELECT merge.source FROM thread_merge merge
      JOIN affected_threads ON merge.target = affected_threads.thread
),
affected_messages(message_id) AS (
    SELECT message_id FROM input_messages
    UNION
    SELECT tags.message_id FROM tags
      JOIN affected_threads ON tags.tag = 'thread:' || affected_threads.thread
),
resolution(message_id, thread) AS (
    SELECT affected.message_id, substr(tags.tag, 8)
      FROM affected_messages affected CROSS JOIN tags USING (message_id)
     WHERE tags.tag GLOB 'thread:*'
    UNION
    SELECT resolution.message_id, merge.target
      FROM resolution JOIN thread_merge merge ON merge.source = resolution.thread
),
terminal(message_id, thread) AS (
    SELECT message_id, thread FROM resolution
     WHERE NOT EXISTS (SELECT 1 FROM thread_merge WHERE source = resolution.thread)
)
UPDATE messages
   SET thread = (SELECT terminal.thread FROM terminal
                  WHERE terminal.message_id = messages.message_id)
 WHERE messages.message_id IN (SELECT message_id FROM affected_messages)
   AND messages.thread IS NOT (SELECT terminal.thread FROM terminal
                                WHERE terminal.message_id = messages.message_id);
)";

}  // namespace

std::string_view thread_repair_statement() { return kRepairThreads; }

// The query only fetches the edges as source and target pairs; the walk along them happens in
// model::resolve_thread, outside SQL.
Result<std::string> resolve_thread(sqlite::Connection& db, std::string_view thread) {
  auto query = model::detail_query(model::DetailKind::merge_edges, thread);
  std::vector<model::MergeEdge> edges;
  for (auto& [source, target] : TRY(db.query<std::string, std::string>(query.sql, query.params))) {
    edges.push_back({std::move(source), std::move(target)});
  }
  return model::resolve_thread(thread, edges);
}

// Each record is copied to the target and then deleted from the source, in that order, since the
// copy reads the source's row. If both have a note, DO NOTHING keeps the target's and the delete
// drops the source's. The caller must pass two different threads: with equal ones the copy would
// add nothing and the delete would remove the only record.
Result<void> merge_threads(sqlite::Connection& db, std::string_view source,
                           std::string_view target) {
  TRY(
      db.run("INSERT INTO note(thread, text) SELECT ?2, text FROM note WHERE thread = ?1 "
             "ON CONFLICT(thread) DO NOTHING",
             source, target));
  TRY(db.run("DELETE FROM note WHERE thread = ?1", source));
  TRY(
      db.run("INSERT INTO thread_name(thread, name) SELECT ?2, name FROM thread_name "
             "WHERE thread = ?1 ON CONFLICT(thread) DO NOTHING",
             source, target));
  TRY(db.run("DELETE FROM thread_name WHERE thread = ?1", source));
  TRY(
      db.run("INSERT INTO thread_state(thread, state, until, cancel, set_at) "
             "SELECT ?2, state, until, cancel, set_at FROM thread_state WHERE thread = ?1 "
             "ON CONFLICT(thread) DO NOTHING",
             source, target));
  TRY(db.run("DELETE FROM thread_state WHERE thread = ?1", source));
  // A source has one outgoing edge, so a second merge of the same source replaces its target
  // instead of adding a branch.
  TRY(
      db.run("INSERT INTO thread_merge(source, target) VALUES (?1, ?2) "
             "ON CONFLICT(source) DO UPDATE SET target=excluded.target",
             source, target));
  // The repair follows thread_merge, so it has to come after the new edge is in. Naming the source
  // is enough: the statement itself finds the threads merged into it earlier, and the messages
  // tagged with any of them.
  return repair_threads(db, "[]", json::write(std::vector<std::string>{std::string(source)}));
}

Result<void> repair_threads(sqlite::Connection& db, std::string_view message_ids,
                            std::string_view threads) {
  // With edges A to B and B to C, a message tagged "thread:A" gets the rows A, B and C in
  // resolution, and terminal keeps C, the one with no edge out. The substr from 8 skips the seven
  // characters of "thread:". UNION drops repeated rows, so the recursion ends even on a cycle. An
  // affected message with no terminal thread, for want of a tag or because of a cycle, gets NULL,
  // and IS NOT compares correctly when either side is NULL.
  TRY(db.run(kRepairThreads, message_ids, threads));
  return {};
}

Result<bool> join_keyed_thread(sqlite::Connection& db, std::string_view key) {
  auto own = TRY(db.optional<std::optional<std::string>>(
      "SELECT thread FROM messages WHERE message_id = ?1", key));
  // The outer optional is empty when no such message is stored, the inner one when its thread is
  // NULL; in both cases there is no thread to join.
  if (!own || !*own) return false;
  const auto& thread = **own;
  const bool keyed =
      TRY(db.one<bool>("SELECT EXISTS (SELECT 1 FROM tags WHERE tag = 'thread:' || ?1)", key));
  auto resolved = TRY(resolve_thread(db, key));
  // Say message m1 is in thread T and another message is tagged "thread:m1". At first m1 resolves
  // to itself, which differs from T, so m1 is merged into T. On a later call m1 resolves to T and
  // nothing is done.
  if (!keyed || resolved == thread) return false;
  TRY(merge_threads(db, resolved, thread));
  return true;
}

Result<void> set_thread_state(sqlite::Connection& db, std::string_view thread,
                              std::optional<std::string_view> state,
                              std::optional<std::string_view> until,
                              std::optional<std::string_view> cancel,
                              std::optional<std::string_view> set_at) {
  auto resolved = TRY(resolve_thread(db, thread));
  // Without a state the row goes, and until, cancel and set_at are ignored.
  if (!state) {
    TRY(db.run("DELETE FROM thread_state WHERE thread = ?1", resolved));
    return {};
  }
  // An existing row is replaced as a whole: an until or cancel left out here does not keep its
  // stored value. The default time is UTC with milliseconds.
  TRY(
      db.run("INSERT INTO thread_state(thread, state, until, cancel, set_at) "
             "VALUES (?1, ?2, ?3, ?4, COALESCE(?5, strftime('%Y-%m-%dT%H:%M:%fZ', 'now'))) "
             "ON CONFLICT(thread) DO UPDATE SET state=excluded.state, until=excluded.until, "
             "cancel=excluded.cancel, set_at=excluded.set_at",
             resolved, *state, until, cancel, set_at));
  return {};
}

Result<std::vector<std::string>> thread_message_ids(sqlite::Connection& db,
                                                    std::string_view thread) {
  return db.query<std::string>(
      "SELECT message_id FROM messages WHERE thread = ?1 ORDER BY message_id", thread);
}

// The thread is matched as given, without following merge edges, so an alias finds no pins.
Result<std::vector<PinEntry>> thread_pins(sqlite::Connection& db, std::string_view thread) {
  std::vector<PinEntry> pins;
  for (auto& [message_id, source] : TRY(db.query<std::string, std::string>(
           // From the conversation's messages to their pins, never from every pin.
           "SELECT t.message_id, t.source FROM messages m CROSS JOIN tags t USING (message_id) "
           "WHERE m.thread = ?1 AND t.tag = 'is:pinned' ORDER BY t.message_id",
           thread))) {
    pins.push_back({std::move(message_id), std::move(source)});
  }
  return pins;
}

}  // namespace zarno::server::bucket

namespace zarno::server {
namespace {

// The name or note of a conversation with its version, in one read.
struct Versioned {
  std::optional<std::string> value;
  std::string version;

  // Columns are matched by position, so this order must stay that of the SELECT in set_if_version.
  static constexpr auto columns = sqlite::columns(&Versioned::value, &Versioned::version);
};

// A compare-and-set of the conversation's name or note: {0} the table, {1} its value column.
Result<std::optional<VersionConflict>> set_if_version(Bucket& bucket, std::string_view table,
                                                      std::string_view column,
                                                      std::string_view thread,
                                                      std::string_view value,
                                                      std::optional<std::string_view> base) {
  auto& db = bucket.connection();
  // The write begins before the thread is resolved and the version read, so that no other writer
  // can change either between the comparison and the store.
  auto write = TRY(bucket.begin_write());
  auto resolved = TRY(bucket::resolve_thread(db, thread));
  // The table and column names go in by format, as SQL cannot bind identifiers; they must stay
  // literals from this file. The thread and the value are bound. A record with no row in
  // replica_changes has version "0", so a base of "0" means that the caller expects no recorded
  // change.
  auto current = TRY(
      db.one<Versioned>(std::format("SELECT (SELECT {1} FROM {0} WHERE thread = ?1), "
                                    "COALESCE((SELECT CAST(revision AS TEXT) FROM replica_changes "
                                    "WHERE collection = '{0}' AND key = json_array(?1)), '0')",
                                    table, column),
                        resolved));
  // Without a base there is no check and the last write wins. On a conflict the stored value and
  // version go back to the caller, and nothing has been written by then.
  if (base && *base != current.version) {
    return VersionConflict{std::move(current.value), std::move(current.version)};
  }
  TRY(db.run(std::format("INSERT INTO {0}(thread, {1}) VALUES (?1, ?2) "
                         "ON CONFLICT(thread) DO UPDATE SET {1}=excluded.{1}",
                         table, column),
             resolved, value));
  TRY(bucket.commit(std::move(write)));
  return std::nullopt;
}

}  // namespace

Result<void> Bucket::merge_thread(std::string_view source, std::string_view target) {
  // Both ends are resolved under the write lock: resolved before it, two opposite merges could
  // each see the other's edge missing and close a cycle.
  auto write = TRY(begin_write());
  // Resolving the source keeps its earlier merges. With an edge A to B, merging A into C adds B to
  // C, so that A still reaches C through B. An edge written from A itself would replace A to B and
  // leave B behind.
  auto from = TRY(bucket::resolve_thread(db_, source));
  auto into = TRY(bucket::resolve_thread(db_, target));
  // This also catches threads that were merged earlier. An edge from a thread to itself would be a
  // cycle, on which resolution fails.
  if (from == into) {
    return fail(
        std::format("cannot merge a thread into itself (both resolve to {})", quoted(from)));
  }
  TRY(bucket::merge_threads(db_, from, into));
  return commit(std::move(write));
}

Result<std::string> Bucket::resolved_thread_for_message(std::string_view message_id) {
  auto thread = TRY(db_.optional<std::string>(
      "SELECT thread FROM messages WHERE message_id = ?1 AND thread IS NOT NULL", message_id));
  // A stored message whose thread is NULL is reported in the same way as one that does not exist.
  if (!thread) return fail(std::format("unknown message_id {}", quoted(message_id)));
  return *std::move(thread);
}

Result<std::optional<std::string>> Bucket::thread_name(std::string_view thread) {
  auto query =
      model::detail_query(model::DetailKind::thread_name, TRY(bucket::resolve_thread(db_, thread)));
  return db_.optional<std::string>(query.sql, query.params);
}

Result<std::optional<std::string>> Bucket::thread_note(std::string_view thread) {
  auto query =
      model::detail_query(model::DetailKind::thread_note, TRY(bucket::resolve_thread(db_, thread)));
  return db_.optional<std::string>(query.sql, query.params);
}

Result<void> Bucket::set_thread_name(std::string_view thread, std::string_view name) {
  // The conflict in the result can be dropped, since without a base set_if_version never gives
  // one.
  TRY(set_thread_name_if_version(thread, name, std::nullopt));
  return {};
}

Result<std::optional<VersionConflict>> Bucket::set_thread_name_if_version(
    std::string_view thread, std::string_view name, std::optional<std::string_view> base) {
  return set_if_version(*this, "thread_name", "name", thread, name, base);
}

Result<std::optional<VersionConflict>> Bucket::set_note_if_version(
    std::string_view thread, std::string_view text, std::optional<std::string_view> base) {
  return set_if_version(*this, "note", "text", thread, text, base);
}

Result<void> Bucket::set_thread_state(std::string_view thread,
                                      std::optional<std::string_view> state,
                                      std::optional<std::string_view> until,
                                      std::optional<std::string_view> cancel) {
  auto write = TRY(begin_write());
  TRY(bucket::set_thread_state(db_, thread, state, until, cancel, std::nullopt));
  return commit(std::move(write));
}

Result<std::vector<PinEntry>> Bucket::pins(std::string_view thread) {
  return bucket::thread_pins(db_, thread);
}

Result<bool> Bucket::valid_until(std::string_view until) {
  // SQLite's julianday gives NULL for text that it cannot read as a time, so whatever time format
  // SQLite takes is accepted.
  return db_.one<bool>("SELECT julianday(?1) IS NOT NULL", until);
}

// Gives each thread once if at least one of the messages is in one of the views, was received and
// has not been seen. The ids are bound before the views, in the order of the two IN lists.
Result<std::vector<std::string>> Bucket::fresh_threads(std::span<const std::string> message_ids,
                                                       std::span<const std::string> views) {
  if (message_ids.empty() || views.empty()) return std::vector<std::string>{};
  return db_.query<std::string>(
      std::format("SELECT DISTINCT vm.thread FROM view_members vm "
                  "WHERE vm.message_id IN ({}) AND vm.view IN ({}) "
                  "AND EXISTS (SELECT 1 FROM tags t WHERE t.message_id = vm.message_id "
                  "AND t.tag = 'dir:received') "
                  "AND NOT EXISTS (SELECT 1 FROM seen s WHERE s.message_id = vm.message_id)",
                  model::placeholders(message_ids.size()), model::placeholders(views.size())),
      message_ids, views);
}

}  // namespace zarno::server
