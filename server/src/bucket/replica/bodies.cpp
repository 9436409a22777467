/*
 * Answers a replica's request for message bodies, comparing the version it asks for with the
 * stored one. The size check comes before the database is touched; the epoch check and all the
 * reads then run inside one transaction, so the answers belong to a single state of the bucket.
 */
#include <format>

#include "server/src/bucket/bucket.hpp"

namespace zarno::server {
namespace replica = bucket::replica;

replica::ReplicaResult<replica::ReplicaBodies> Bucket::replica_bodies(
    std::string_view epoch, std::span<const replica::ReplicaBodyRequest> requests) {
  if (requests.size() > replica::kMaxBodies) {
    return std::unexpected(replica::ReplicaError::bad_request(
        "too_many_bodies", std::format("at most {} bodies are allowed", replica::kMaxBodies)));
  }
  auto read = TRY(db_.begin());
  auto state = TRY(replica::state(db_));
  if (state.epoch != epoch) {
    return std::unexpected(replica::ReplicaError{"replica epoch changed", "epoch_changed",
                                                 replica::ReplicaErrorKind::conflict});
  }
  replica::ReplicaBodies found{state.epoch, {}};
  found.bodies.reserve(requests.size());
  // Gives one answer for each request, in request order, even for a repeated id. A `body_version`
  // that `revision` refuses fails the whole call.
  for (const auto& request : requests) {
    TRY(replica::revision(request.body_version));
    auto row = TRY(db_.optional<std::string, std::optional<std::string>, std::optional<std::string>,
                                std::optional<std::int64_t>>(
        "SELECT CAST(body_version AS TEXT), body_text, body_html, blocked_images\n"
        "FROM messages WHERE message_id = ?1",
        request.message_id));
    // With no row left there is no stored version to report, so the answer repeats the requested
    // one.
    if (!row) {
      found.bodies.emplace_back(replica::BodyDeleted{request.message_id, request.body_version});
      continue;
    }
    auto& [version, text, html, blocked] = *row;
    // Versions are compared as text, hence the cast in the query. On a mismatch only the stored
    // version goes back, without the body, and the reader can ask again with it.
    if (version == request.body_version) {
      found.bodies.emplace_back(replica::BodyFound{request.message_id, std::move(version),
                                                   std::move(text), std::move(html), blocked});
    } else {
      found.bodies.emplace_back(replica::BodyChanged{request.message_id, std::move(version)});
    }
  }
  TRY(read.commit());
  return found;
}

}  // namespace zarno::server
