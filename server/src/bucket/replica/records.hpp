#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/src/json/record.hpp"
#include "platform/src/json/value.hpp"

// The replica's wire records, written by a hosting server and read back by a mirror. Revisions
// travel as decimal strings and keys as the change log's compact JSON array text. Plain values.
namespace zarno::server::bucket::replica {

// A replica's identity, protocol, revision and live rows per collection (by collection name).
struct ReplicaOverview {
  std::string bucket_id;
  std::string epoch;
  std::uint32_t protocol_version = 0;
  std::string revision;
  std::map<std::string, std::int64_t> counts;

  bool operator==(const ReplicaOverview&) const = default;

  static constexpr auto fields =
      json::fields(json::field("bucket_id", &ReplicaOverview::bucket_id),
                   json::field("epoch", &ReplicaOverview::epoch),
                   json::field("protocol_version", &ReplicaOverview::protocol_version),
                   json::field("revision", &ReplicaOverview::revision),
                   json::field("counts", &ReplicaOverview::counts))
          .named("ReplicaOverview");
};

// One live row of a snapshot page.
struct ReplicaRow {
  std::string key;
  std::string revision;
  json::Value value;

  bool operator==(const ReplicaRow&) const = default;

  static constexpr auto fields = json::fields(json::field("key", &ReplicaRow::key),
                                              json::field("revision", &ReplicaRow::revision),
                                              json::field("value", &ReplicaRow::value))
                                     .named("ReplicaRow");
};

// A live row of another collection that a page needs beside its own rows.
struct ReplicaRelated {
  std::string collection;
  std::string key;
  std::string revision;
  json::Value value;

  bool operator==(const ReplicaRelated&) const = default;

  static constexpr auto fields =
      json::fields(json::field("collection", &ReplicaRelated::collection),
                   json::field("key", &ReplicaRelated::key),
                   json::field("revision", &ReplicaRelated::revision),
                   json::field("value", &ReplicaRelated::value))
          .named("ReplicaRelated");
};

// One page of one collection's snapshot; `next` continues it, and none ends the walk.
struct ReplicaSnapshot {
  std::string epoch;
  std::vector<ReplicaRow> rows;
  std::optional<std::string> next;
  std::optional<std::vector<ReplicaRelated>> related;

  bool operator==(const ReplicaSnapshot&) const = default;

  static constexpr auto fields =
      json::fields(json::field("epoch", &ReplicaSnapshot::epoch),
                   json::field("rows", &ReplicaSnapshot::rows),
                   json::field("next", &ReplicaSnapshot::next),
                   json::field("related", &ReplicaSnapshot::related).omit_empty())
          .named("ReplicaSnapshot");
};

// One entry of the change log: a deletion carries no value, a live change carries the row's.
struct ReplicaChange {
  std::string collection;
  std::string key;
  std::string revision;
  bool deleted = false;
  std::optional<json::Value> value;

  bool operator==(const ReplicaChange&) const = default;

  static constexpr auto fields =
      json::fields(json::field("collection", &ReplicaChange::collection),
                   json::field("key", &ReplicaChange::key),
                   json::field("revision", &ReplicaChange::revision),
                   json::field("deleted", &ReplicaChange::deleted),
                   json::field("value", &ReplicaChange::value).omit_empty())
          .named("ReplicaChange");
};

// One page of the change log between a reader's `after` and `through`.
struct ReplicaChanges {
  std::string epoch;
  std::string through;
  std::string next;
  bool has_more = false;
  std::vector<ReplicaChange> changes;
  std::vector<ReplicaRelated> related;

  bool operator==(const ReplicaChanges&) const = default;

  static constexpr auto fields =
      json::fields(
          json::field("epoch", &ReplicaChanges::epoch),
          json::field("through", &ReplicaChanges::through),
          json::field("next", &ReplicaChanges::next),
          json::field("has_more", &ReplicaChanges::has_more),
          json::field("changes", &ReplicaChanges::changes),
          json::field("related", &ReplicaChanges::related)
              .omit_empty()
              .described("Message rows the page's tags and attachments belong to whose own "
                         "change lies after the\n page, so the page can be applied without "
                         "them."))
          .named("ReplicaChanges");
};

// A message body that a client asks for, at the body version it holds. Read with
// `json::UnknownKeys::refuse`: a request with another member is refused.
struct ReplicaBodyRequest {
  std::string message_id;
  std::string body_version;

  bool operator==(const ReplicaBodyRequest&) const = default;

  static constexpr auto fields =
      json::fields(json::field("message_id", &ReplicaBodyRequest::message_id),
                   json::field("body_version", &ReplicaBodyRequest::body_version))
          .named("ReplicaBodyRequest");
};

// The body of a message whose version is the one asked for; absent parts are not stored.
struct BodyFound {
  std::string message_id;
  std::string body_version;
  std::optional<std::string> body_text;
  std::optional<std::string> body_html;
  std::optional<std::int64_t> blocked_images;

  bool operator==(const BodyFound&) const = default;
};

// The message's body changed: its current version.
struct BodyChanged {
  std::string message_id;
  std::string body_version;

  bool operator==(const BodyChanged&) const = default;
};

// No message has the id; the version is the one asked for.
struct BodyDeleted {
  std::string message_id;
  std::string body_version;

  bool operator==(const BodyDeleted&) const = default;
};

// The most bodies that one request asks for.
inline constexpr std::size_t kMaxBodies = 50;

// What a body request came to.
using ReplicaBodyRead = std::variant<BodyFound, BodyChanged, BodyDeleted>;

// A batch of body reads, in request order, with the replica's epoch.
struct ReplicaBodies {
  std::string epoch;
  std::vector<ReplicaBodyRead> bodies;
};

// A snapshot row of the collection named `collection`, as a live change.
ReplicaChange as_change(std::string_view collection, ReplicaRow row);
// A related row as a live change.
ReplicaChange as_change(ReplicaRelated row);

}  // namespace zarno::server::bucket::replica
