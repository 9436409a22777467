#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/src/error.hpp"
#include "platform/src/json/record.hpp"
#include "platform/src/sqlite/connection.hpp"

// The change log of the bucket's replica: one row per key of a replicated table, carrying the
// revision of its last change, kept by triggers inside the writer's transaction. Every function
// here runs on the caller's connection and inside the caller's transaction, on its thread.
namespace zarno::server::bucket {

// A replicated table: its collection name (the table's own), the columns of its key in key
// order, and the columns whose change counts as an update.
struct ReplicaTable {
  std::string_view table;
  std::string_view collection;
  std::span<const std::string_view> key_columns;
  std::span<const std::string_view> watched_columns;
};

// Every replicated table but messages, whose triggers are a batch of their own, in log order.
std::span<const ReplicaTable> replica_tables();

// The SQL expression "json_array(" the prefixed key columns ")" that keys a row in the log.
std::string replica_key(std::string_view prefix, std::span<const std::string_view> columns);

// Creates the insert, update and delete triggers of every replicated table unless the bucket is
// a mirror of a remote one. Triggers that exist are left as they are.
Result<void> install_replica_triggers(sqlite::Connection& db);

// Gives every existing row of every replicated table a live change row, numbering each table's
// rows in row order after the current revision. The log must not hold these keys yet.
Result<void> seed_replica(sqlite::Connection& db);

// A question `changed_since` asks: the collection, the key expression (over ?2, the message id)
// and the JSON list of the provider write kinds that stand for the same change.
struct ChangeProbe {
  std::string_view collection;
  std::string_view key;
  std::string_view write_kinds;
};

// The probes of a provider's seen and pinned flags.
inline constexpr ChangeProbe kSeenProbe{"seen", "json_array(?2)", R"(["mark_read","mark_unread"])"};
inline constexpr ChangeProbe kPinnedProbe{"tags", "json_array(?2, 'is:pinned')",
                                          R"(["pin","unpin"])"};

// Whether the message changed locally after `since` in the probed way, or a provider write of
// the probed kinds still waits for it: then the local state wins over a provider's flag.
Result<bool> changed_since(sqlite::Connection& db, const ChangeProbe& probe,
                           std::string_view message_id, std::int64_t since);

}  // namespace zarno::server::bucket

namespace zarno::server {

// The identity and position of a bucket's change log; the revision in its decimal text.
struct ReplicaState {
  std::string bucket_id;
  std::string epoch;
  std::string revision;

  bool operator==(const ReplicaState&) const = default;

  static constexpr auto columns =
      sqlite::columns(&ReplicaState::bucket_id, &ReplicaState::epoch, &ReplicaState::revision);
  static constexpr auto fields = json::fields(json::field("bucket_id", &ReplicaState::bucket_id),
                                              json::field("epoch", &ReplicaState::epoch),
                                              json::field("revision", &ReplicaState::revision));
};

}  // namespace zarno::server
