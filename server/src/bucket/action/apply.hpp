#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/bucket/action/intent.hpp"

// The local effect of queued actions. Everything here runs on the caller's connection, inside
// its transaction, and never begins, commits or rolls back one.
namespace zarno::server::action {

// Applies the action's intent to its target. A thread target is resolved through merges first.
// A kind that does not fit the target fails ("sender action has thread target",
// "non-sender action has sender target", "non-draft action has draft target"); a target of no
// known form changes nothing.
Result<void> apply(sqlite::Connection& db, const StoredAction& action);

// Applies every action of the target again, in queue order, whatever its status.
Result<void> apply_target(sqlite::Connection& db, std::string_view target);

// The oldest action of every target with its base, as (target, base) texts in queue order.
Result<std::vector<std::pair<std::string, std::string>>> pending_targets(sqlite::Connection& db);

// The mirrored revision of the record (collection, [key]), or none when it is not mirrored.
Result<std::optional<std::int64_t>> mirror_revision(sqlite::Connection& db,
                                                    std::string_view collection,
                                                    std::string_view key);

}  // namespace zarno::server::action
