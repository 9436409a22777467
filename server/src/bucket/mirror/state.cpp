/*
 * Keeps the single mirror_state row that says how far the copy of a hosted replica has come. A
 * pass begins with start_mirror, which creates the row or checks it against the hosted overview
 * and gives back the position to resume from; finish_mirror marks the copy caught up once that
 * position allows it, and mark_mirror_behind takes the mark back. The local revision is raised in
 * the same transaction as a changed total or mark, and left alone when nothing changed.
 */
#include "server/src/bucket/mirror/state.hpp"

#include <format>

#include <boost/json/object.hpp>

#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/changes.hpp"
#include "server/src/bucket/replica/cursor.hpp"
#include "server/src/bucket/replica_error.hpp"

namespace zarno::server {
namespace mirror = bucket::mirror;

namespace bucket::mirror {
namespace {

// The change cursor starts at the hosted revision seen before the snapshot is copied, so changes
// made during the copying are still ahead of it in the log.
constexpr std::string_view kFirstRow =
    "INSERT INTO mirror_state\n"
    "                   (id, bucket_id, epoch, snapshot_collection, snapshot_cursor,\n"
    "                    change_cursor, totals, caught_up)\n"
    "                 VALUES (1, ?1, ?2, ?3, NULL, ?4, ?5, 0)";

// Can clear caught_up but never set it, since the new value is ANDed with the old. With the mark
// set, cursor 40 and hosted revision 42 clear it. The WHERE clause skips a row that would stay the
// same, so the count of changed rows tells whether to raise the revision.
constexpr std::string_view kTotals =
    "UPDATE mirror_state SET totals = ?1,\n"
    "                    caught_up = caught_up AND snapshot_collection IS NULL\n"
    "                                AND change_cursor >= ?2\n"
    "              WHERE id = 1 AND (totals IS NOT ?1 OR caught_up IS NOT\n"
    "                    (caught_up AND snapshot_collection IS NULL AND change_cursor >= ?2))";

// Matches no row while a snapshot is unfinished, the cursor is short of the hosted revision, or
// the mark is already set.
constexpr std::string_view kCaughtUp =
    "UPDATE mirror_state SET totals = ?1, caught_up = 1\n"
    "              WHERE id = 1 AND bucket_id = ?2 AND epoch = ?3\n"
    "                AND snapshot_collection IS NULL AND change_cursor >= ?4 AND caught_up = 0";

Result<std::int64_t> hosted_revision(const replica::ReplicaOverview& overview) {
  return remote_revision(overview.revision);
}

}  // namespace

Result<std::int64_t> remote_revision(std::string_view text) {
  auto parsed = replica::revision(text);
  if (!parsed) return fail(parsed.error().message);
  return *parsed;
}

Result<std::optional<MirrorRow>> mirror_state(sqlite::Connection& db) {
  return db.optional<MirrorRow>(
      "SELECT bucket_id, epoch, snapshot_collection, snapshot_cursor, change_cursor\n"
      "                FROM mirror_state WHERE id = 1");
}

// kTotals compares this text with the stored one, so equal counts must give identical text.
std::string totals_json(const replica::ReplicaOverview& overview) {
  json::Object totals;
  for (const auto& [name, count] : overview.counts) totals.emplace(name, count);
  return json::write(json::Value(std::move(totals)));
}

Result<void> raise_local_revision(sqlite::Connection& db) {
  TRY(db.run("UPDATE replica_state SET revision = revision + 1 WHERE id = 1"));
  return {};
}

}  // namespace bucket::mirror

Result<bool> Bucket::is_mirror() {
  return db_.one<bool>("SELECT EXISTS(SELECT 1 FROM mirror_state)");
}

Result<mirror::StoredMirror> Bucket::start_mirror(
    const bucket::replica::ReplicaOverview& overview) {
  if (overview.protocol_version != bucket::replica::kProtocolVersion) {
    return fail(
        std::format("remote replica protocol {} is unsupported", overview.protocol_version));
  }
  auto hosted = TRY(mirror::hosted_revision(overview));
  auto totals = mirror::totals_json(overview);
  std::optional<mirror::MirrorRow> row;
  {
    auto write = TRY(begin_write());
    auto stored = TRY(mirror::mirror_state(db_));
    if (!stored) {
      TRY(db_.run(mirror::kFirstRow, overview.bucket_id, overview.epoch,
                  bucket::replica::Collection(bucket::replica::Collection::ALL.front()).name(),
                  hosted, totals));
    } else if (stored->bucket_id != overview.bucket_id) {
      return fail("remote replica bucket changed");
    } else if (stored->epoch != overview.epoch) {
      return fail("remote replica epoch changed");
    } else if (stored->change_cursor > hosted) {
      // A stored cursor of 42 fails against hosted revision 40; an equal revision passes.
      return fail("remote replica revision is behind the local cursor");
    }
    // Right after the first insert this changes nothing: the totals are equal and caught_up is
    // already 0.
    if (TRY(db_.run(mirror::kTotals, totals, hosted)) > 0) {
      TRY(mirror::raise_local_revision(db_));
    }
    // Read again because `stored` is empty when the row was just inserted.
    row = TRY(mirror::mirror_state(db_));
    if (!row) return fail("mirror state disappeared");
    TRY(write.commit());
  }
  // Comes after the commit, so whoever is notified can read the new row. A failure from here on
  // leaves that row in place for the next call.
  notify_bucket_changed(path_);
  TRY(disable_replica_log());
  mirror::StoredMirror state{row->epoch, std::nullopt, row->snapshot_cursor, row->change_cursor};
  if (row->snapshot_collection) {
    auto collection = bucket::replica::Collection::named(*row->snapshot_collection);
    if (!collection) return fail(collection.error().message);
    state.snapshot_collection = *collection;
  }
  return state;
}

// Succeeds even when the copy is not there yet; the mark then simply stays unset.
Result<void> Bucket::finish_mirror(const bucket::replica::ReplicaOverview& overview) {
  auto hosted = TRY(mirror::hosted_revision(overview));
  auto write = TRY(db_.begin());
  if (TRY(db_.run(mirror::kCaughtUp, mirror::totals_json(overview), overview.bucket_id,
                  overview.epoch, hosted)) > 0) {
    TRY(mirror::raise_local_revision(db_));
  }
  return commit(std::move(write));
}

Result<void> Bucket::mark_mirror_behind() {
  auto write = TRY(db_.begin());
  if (TRY(db_.run("UPDATE mirror_state SET caught_up = 0 WHERE id = 1 AND caught_up = 1")) > 0) {
    TRY(mirror::raise_local_revision(db_));
  }
  return commit(std::move(write));
}

// Gives none when the bucket has no mirror row. Held messages are counted now, while the total
// comes from the last stored overview, or 0 if it names no messages.
Result<std::optional<mirror::MirrorProgress>> Bucket::mirror_progress() {
  auto row = TRY((db_.optional<std::int64_t, std::int64_t, bool, bool>(
      "SELECT (SELECT COUNT(*) FROM messages),\n"
      "                        COALESCE(json_extract(totals, '$.messages'), 0),\n"
      "                        snapshot_collection IS NULL, caught_up\n"
      "                   FROM mirror_state WHERE id = 1")));
  if (!row) return std::nullopt;
  auto [retained, total, complete, caught_up] = *row;
  return mirror::MirrorProgress{retained, total, complete, caught_up};
}

}  // namespace zarno::server
