#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/src/json/record.hpp"
#include "server/src/bucket/mirror/records.hpp"
#include "server/src/bucket/replica/records.hpp"
#include "server/src/workspaces/sync_control.hpp"

// The records of the replica routes that are the API's own; the pages themselves are the
// bucket's records, sent as the bucket writes them. Plain values.
namespace zarno::server::api {

using bucket::replica::ReplicaBodyRequest;

// The query of a snapshot page: the collection, the previous page's `next`, and the page size.
struct SnapshotQuery {
  std::string collection;
  std::optional<std::string> after;
  std::optional<std::string> limit;

  static constexpr auto fields = json::fields(json::field("collection", &SnapshotQuery::collection),
                                              json::field("after", &SnapshotQuery::after),
                                              json::field("limit", &SnapshotQuery::limit))
                                     .named("SnapshotQuery");
};

// The query of a change-log page: the epoch followed, the revision after which the page starts,
// the revision it ends at (the bucket's current one when absent), and the page size.
struct ChangesQuery {
  std::string epoch;
  std::string after;
  std::optional<std::string> through;
  std::optional<std::string> limit;

  static constexpr auto fields = json::fields(json::field("epoch", &ChangesQuery::epoch),
                                              json::field("after", &ChangesQuery::after),
                                              json::field("through", &ChangesQuery::through),
                                              json::field("limit", &ChangesQuery::limit))
                                     .named("ChangesQuery");
};

// The bodies a client asks for, under the epoch it follows. Read with
// `json::UnknownKeys::refuse`.
struct BodiesRequest {
  std::string epoch;
  std::vector<ReplicaBodyRequest> messages;

  static constexpr auto fields = json::fields(json::field("epoch", &BodiesRequest::epoch),
                                              json::field("messages", &BodiesRequest::messages))
                                     .named("BodiesRequest");
};

// Which replica this is, how far it has come, the workspace's sync status and, on a mirror, how
// far the copy has come (null elsewhere, and always written).
struct ReplicaStateResponse {
  std::string principal;
  std::string bucket_id;
  std::string epoch;
  std::uint32_t protocol_version = 0;
  std::string revision;
  std::map<std::string, std::int64_t> counts;
  SyncSnapshot sync;
  std::optional<bucket::mirror::MirrorProgress> mirror;

  bool operator==(const ReplicaStateResponse&) const = default;

  static constexpr auto fields =
      json::fields(json::field("principal", &ReplicaStateResponse::principal),
                   json::field("bucket_id", &ReplicaStateResponse::bucket_id),
                   json::field("epoch", &ReplicaStateResponse::epoch),
                   json::field("protocol_version", &ReplicaStateResponse::protocol_version),
                   json::field("revision", &ReplicaStateResponse::revision),
                   json::field("counts", &ReplicaStateResponse::counts),
                   json::field("sync", &ReplicaStateResponse::sync),
                   json::field("mirror", &ReplicaStateResponse::mirror))
          .named("ReplicaStateResponse");
};

// A body at the version asked for; a part the bucket does not hold is null.
struct BodyOk {
  std::string message_id;
  std::string body_version;
  std::optional<std::string> body_text;
  std::optional<std::string> body_html;
  std::optional<std::int64_t> blocked_images;

  bool operator==(const BodyOk&) const = default;

  static constexpr auto fields = json::fields(
      json::field("message_id", &BodyOk::message_id),
      json::field("body_version", &BodyOk::body_version),
      json::field("body_text", &BodyOk::body_text), json::field("body_html", &BodyOk::body_html),
      json::field("blocked_images", &BodyOk::blocked_images));
};

// A message whose body is at another version now: the version the bucket holds.
struct BodyChangedItem {
  std::string message_id;
  std::string body_version;

  bool operator==(const BodyChangedItem&) const = default;

  static constexpr auto fields =
      json::fields(json::field("message_id", &BodyChangedItem::message_id),
                   json::field("body_version", &BodyChangedItem::body_version));
};

// A message that is gone: the version asked for.
struct BodyDeletedItem {
  std::string message_id;
  std::string body_version;

  bool operator==(const BodyDeletedItem&) const = default;

  static constexpr auto fields =
      json::fields(json::field("message_id", &BodyDeletedItem::message_id),
                   json::field("body_version", &BodyDeletedItem::body_version));
};

// One answered entry of a bodies request, told apart by its leading "status".
struct BodyItem {
  std::variant<BodyOk, BodyChangedItem, BodyDeletedItem> item;

  bool operator==(const BodyItem&) const = default;

  static constexpr auto variants =
      json::tagged_inside("status", &BodyItem::item, {"ok", "changed", "deleted"});
};

// The bodies that fit into one answer, in request order, and the entries still to ask for.
struct BodiesResponse {
  std::string epoch;
  std::vector<BodyItem> bodies;
  std::vector<ReplicaBodyRequest> remaining;

  bool operator==(const BodiesResponse&) const = default;

  static constexpr auto fields = json::fields(json::field("epoch", &BodiesResponse::epoch),
                                              json::field("bodies", &BodiesResponse::bodies),
                                              json::field("remaining", &BodiesResponse::remaining))
                                     .named("BodiesResponse");
};

// The answer of a bodies request: the outcomes, one per entry in request order, added while the
// compact JSON stays within `budget` bytes; the first body found and everything before it are
// always added. Pure.
BodiesResponse fit_bodies(std::string epoch,
                          const std::vector<bucket::replica::ReplicaBodyRead>& reads,
                          const std::vector<ReplicaBodyRequest>& requests, std::size_t budget);

}  // namespace zarno::server::api
