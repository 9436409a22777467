#pragma once

#include <cstdint>
#include <string_view>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"

// The bucket's file format, used by the opening, the migration and the reset of a bucket. Every
// statement creates only what is missing, so each batch can run again on a file that has it.
namespace zarno::server::bucket {

// The main tables, from messages to accepted_actions, with their indexes.
std::string_view main_schema();
// push_devices, problems, provider_writes, pending_sends, and the messages' conversations by row
// id with the triggers that keep them.
std::string_view second_schema();
// The full-text tables of messages and attachment file names, with the triggers that keep them.
std::string_view fulltext_schema();
// The membership tables, the dirty marks and the count triggers.
std::string_view membership_schema();

// Inserts the replica state row unless there is one; gives whether it did.
Result<bool> insert_replica_seed(sqlite::Connection& db);

// Creates the membership tables and the dirty-marking triggers.
Result<void> create_membership(sqlite::Connection& db);

// Brings a file of schema version `version` (8 to 15) to the current one inside the caller's
// write, which it commits; a failure rolls all of it back.
Result<void> migrate(sqlite::Connection& db, sqlite::Transaction write, int version);

// The refusal of a file at a version this store cannot read.
Error unsupported_version(std::int64_t version);

}  // namespace zarno::server::bucket
