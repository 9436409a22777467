#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/json/record.hpp"
#include "platform/src/sqlite/row.hpp"
#include "server/src/bucket/replica/collection.hpp"
#include "server/src/bucket/replica_error.hpp"

// The position between two snapshot pages, handed to a client and taken back unchanged. Pure
// functions; any thread may call them.
namespace zarno::server::bucket::replica {

// Where a snapshot page ended: the replica's epoch and revision when it was read, the collection
// and the page key elements of its last row. Its compact JSON text is the cursor.
struct SnapshotCursor {
  std::string epoch;
  std::uint32_t protocol_version = 1;
  std::string collection;
  std::string revision;
  std::vector<json::Value> last;

  static constexpr auto fields =
      json::fields(json::field("epoch", &SnapshotCursor::epoch),
                   json::field("protocol_version", &SnapshotCursor::protocol_version),
                   json::field("collection", &SnapshotCursor::collection),
                   json::field("revision", &SnapshotCursor::revision),
                   json::field("last", &SnapshotCursor::last))
          .named("SnapshotCursor");
};

// The key of one snapshot row: its log key and revision texts, and the elements by which the
// page is ordered (a message's date or null and its id; every other row's key elements).
struct PageKey {
  std::string key;
  std::string revision;
  std::vector<json::Value> last;
};

// The replica protocol that this side speaks.
inline constexpr std::uint32_t kProtocolVersion = 1;

// Reads a client's cursor for a page of `collection` of the replica in `state`: well formed, of
// this protocol and epoch, of this collection, not ahead of the bucket, with a last key of the
// collection's shape.
ReplicaResult<SnapshotCursor> decode_cursor(std::string_view text, Collection collection,
                                            const ReplicaState& state);

// Whether a cursor's last elements have the shape of a page key of the collection.
ReplicaResult<void> validate_last(Collection collection, std::span<const json::Value> last);

// A row of the messages page query (key, revision, date, message_id) and of the others (key,
// revision) as page keys.
Result<PageKey> message_page_key(const sqlite::Row& row);
Result<PageKey> natural_page_key(const sqlite::Row& row);

}  // namespace zarno::server::bucket::replica
