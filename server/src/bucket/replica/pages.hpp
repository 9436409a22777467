#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/src/sqlite/connection.hpp"
#include "server/src/bucket/replica/collection.hpp"
#include "server/src/bucket/replica/cursor.hpp"

namespace zarno::server::bucket::replica {

// The most rows that one snapshot or change page holds.
inline constexpr std::size_t kMaxPageRows = 500;

// The live log keys of one collection in page order after the cursor's position, at most
// `limit`: messages newest first (dateless ones last, ties by id), the others by key elements.
// Runs inside the caller's transaction.
ReplicaResult<std::vector<PageKey>> page(sqlite::Connection& db, Collection collection,
                                         const std::optional<SnapshotCursor>& after,
                                         std::size_t limit);

}  // namespace zarno::server::bucket::replica
