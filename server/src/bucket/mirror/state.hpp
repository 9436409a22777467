#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/bucket/replica/records.hpp"

// The mirror's own bookkeeping in its bucket, for the page application and the passes. Each
// function runs on the caller's connection and inside the caller's transaction.
namespace zarno::server::bucket::mirror {

// A hosted revision text as a number; a malformed one fails with the revision reader's message.
Result<std::int64_t> remote_revision(std::string_view text);

// The stored row: hosted bucket id, epoch, snapshot collection and cursor, change cursor.
struct MirrorRow {
  std::string bucket_id;
  std::string epoch;
  std::optional<std::string> snapshot_collection;
  std::optional<std::string> snapshot_cursor;
  std::int64_t change_cursor = 0;

  static constexpr auto columns =
      sqlite::columns(&MirrorRow::bucket_id, &MirrorRow::epoch, &MirrorRow::snapshot_collection,
                      &MirrorRow::snapshot_cursor, &MirrorRow::change_cursor);
};
Result<std::optional<MirrorRow>> mirror_state(sqlite::Connection& db);

// The overview's counts as stored: compact JSON with the names in byte order.
std::string totals_json(const replica::ReplicaOverview& overview);

// Raises the local replica revision, so that local readers see that the copy changed.
Result<void> raise_local_revision(sqlite::Connection& db);

}  // namespace zarno::server::bucket::mirror
