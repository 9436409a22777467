/*
 * Maps replica errors to HTTP statuses, reads the replica's single state row and parses revisions
 * from text.
 */
#include "server/src/bucket/replica_error.hpp"

#include <charconv>

namespace zarno::server::bucket::replica {

int ReplicaError::status() const {
  switch (kind) {
    case ReplicaErrorKind::bad_request: return 400;
    case ReplicaErrorKind::conflict: return 409;
    case ReplicaErrorKind::internal: break;
  }
  return 500;
}

ReplicaResult<ReplicaState> state(sqlite::Connection& db) {
  return TRY(db.one<ReplicaState>(
      "SELECT bucket_id, epoch, CAST(revision AS TEXT) FROM replica_state WHERE id = 1"));
}

ReplicaResult<std::int64_t> revision(std::string_view text) {
  auto malformed = [] {
    return std::unexpected(ReplicaError::bad_request(
        "malformed_cursor", "revision must be a non-negative decimal string"));
  };
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A digit must follow the optional sign. `from_chars` accepts a minus itself, so without this
  // test "+-5" would pass the sign step and be parsed.
  if (text.empty() || text.front() < '0' || text.front() > '9') return malformed();
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Refuses values beyond 64 bits and trailing characters, such as "12x".
  if (error != std::errc{} || end != text.data() + text.size()) return malformed();
  // "-0" counts as 0, while "-1" is refused.
  if (negative && value != 0) return malformed();
  return value;
}

}  // namespace zarno::server::bucket::replica
