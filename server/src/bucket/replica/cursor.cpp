/*
 * Turns a client's cursor text into a checked position and turns rows of the page queries into
 * page keys. The `last` elements that the row readers produce have the shape that `validate_last`
 * accepts when the cursor comes back.
 */
#include "server/src/bucket/replica/cursor.hpp"

#include <format>

#include <boost/json/array.hpp>

namespace zarno::server::bucket::replica {
namespace {

ReplicaError malformed(std::string message) {
  return ReplicaError::bad_request("malformed_cursor", std::move(message));
}

ReplicaError conflict(std::string_view code, std::string message) {
  return {std::move(message), code, ReplicaErrorKind::conflict};
}

// Dates must fit a signed 64-bit integer; a larger one parses as unsigned and is refused.
bool is_date(const json::Value& value) { return value.is_null() || value.is_int64(); }

}  // namespace

// Protocol and epoch mismatches are conflicts, while the other refusals are bad requests. The
// epoch is compared before the revision, as revisions are only compared within one epoch. A cursor
// older than the bucket's revision, or equal to it, is accepted.
ReplicaResult<SnapshotCursor> decode_cursor(std::string_view text, Collection collection,
                                            const ReplicaState& state) {
  auto cursor = json::read<SnapshotCursor>(text, {.unknown_keys = json::UnknownKeys::refuse});
  if (!cursor) return std::unexpected(malformed("snapshot cursor is malformed"));
  if (cursor->protocol_version != kProtocolVersion) {
    return std::unexpected(
        conflict("protocol_mismatch", "snapshot cursor protocol is unsupported"));
  }
  if (cursor->epoch != state.epoch) {
    return std::unexpected(conflict("epoch_changed", "replica epoch changed"));
  }
  if (cursor->collection != collection.name()) {
    return std::unexpected(malformed("snapshot cursor belongs to another collection"));
  }
  auto at = TRY(revision(cursor->revision));
  if (at > TRY(revision(state.revision))) {
    return std::unexpected(
        ReplicaError::bad_request("future_cursor", "snapshot cursor is ahead of the bucket"));
  }
  TRY(validate_last(collection, cursor->last));
  return *std::move(cursor);
}

ReplicaResult<void> validate_last(Collection collection, std::span<const json::Value> last) {
  // Messages are paged by date and id, which differs from their one-element log key, so
  // `Collection::key` cannot check them.
  if (collection == Collection::messages) {
    if (last.size() != 2 || !is_date(last[0]) || !last[1].is_string()) {
      return std::unexpected(malformed("message cursor must contain date and message_id"));
    }
    return {};
  }
  // Writing the elements and parsing them again applies the collection's arity and kind rules; the
  // error of `key` is replaced by malformed_cursor.
  if (!collection.key(key_text(last))) {
    return std::unexpected(malformed("snapshot cursor key is malformed"));
  }
  return {};
}

Result<PageKey> message_page_key(const sqlite::Row& row) {
  PageKey key{TRY(row.text(0)), TRY(row.text(1)), {}};
  auto date = TRY(row.get<std::optional<std::int64_t>>(2));
  key.last.push_back(date ? json::Value(*date) : json::Value(nullptr));
  key.last.push_back(json::String(TRY(row.text(3))));
  return key;
}

// The log key is also the sort key here, so its elements become `last`. A logged key that is no
// array is an error of the stored data, not of the client's cursor.
Result<PageKey> natural_page_key(const sqlite::Row& row) {
  PageKey key{TRY(row.text(0)), TRY(row.text(1)), {}};
  auto parsed = json::parse(key.key);
  if (!parsed || !parsed->is_array()) {
    return fail(
        std::format("column 0 holds the key {}, which is not a JSON array", quoted(key.key)));
  }
  auto& elements = parsed->get_array();
  key.last.assign(elements.begin(), elements.end());
  return key;
}

}  // namespace zarno::server::bucket::replica
