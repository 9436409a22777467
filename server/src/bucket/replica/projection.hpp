#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/src/json/value.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/bucket/replica/collection.hpp"
#include "server/src/bucket/replica/records.hpp"

// The JSON values under which a replica publishes its rows, read live from their tables. Each
// function runs on the caller's connection and inside the caller's transaction, on its thread.
namespace zarno::server::bucket::replica {

// The current value of the row that the log key names; nothing when the table has no such row.
// Accounts come without their password, drafts without their attachments.
ReplicaResult<std::optional<json::Value>> project(sqlite::Connection& db, Collection collection,
                                                  std::string_view key);

// The live rows that hang off the messages of a snapshot page: their tags, attachments and seen
// marks, their senders' verdicts and routes, and the state, note, name and merges of their
// threads and of the threads merged into those, by collection name and then key.
ReplicaResult<std::vector<ReplicaRelated>> related(sqlite::Connection& db,
                                                   std::span<const ReplicaRow> rows);

// A cursor's key element as a statement parameter: an integer within 64 bits or a text.
using SqlValue = std::variant<std::int64_t, std::string>;
ReplicaResult<SqlValue> sql_value(const json::Value& element);

// An address list as stored, one address a line, as its lines.
std::vector<std::string> address_lines(std::optional<std::string_view> text);

}  // namespace zarno::server::bucket::replica
