#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/bucket/records.hpp"

// Conversation identity: merge edges, resolution, the repair of messages' threads and the per
// conversation records. These run inside the caller's transaction, on its connection and thread.
namespace zarno::server::bucket {

// The conversation an identifier ends at along its merge edges. Fails on a cycle of merges.
Result<std::string> resolve_thread(sqlite::Connection& db, std::string_view thread);

// Makes `source` an alias of `target` (both resolved): the target keeps its own note, name and
// state, and takes the source's only where it has none; then the messages of every conversation
// merged into the source are given their new thread.
Result<void> merge_threads(sqlite::Connection& db, std::string_view source,
                           std::string_view target);

// Sets the thread of the given messages, and of every message keyed to the given conversations
// or to one merged into them, from their "thread:" tags and the merge edges. Writes only the
// messages whose thread changes. Both lists are JSON arrays of texts.
Result<void> repair_threads(sqlite::Connection& db, std::string_view message_ids,
                            std::string_view threads);

// The statement that `repair_threads` runs, with ?1 the messages and ?2 the conversations.
std::string_view thread_repair_statement();

// Brings every message that carries `key` as a thread key into the thread of the stored message
// whose id is `key`; gives whether that took a merge.
Result<bool> join_keyed_thread(sqlite::Connection& db, std::string_view key);

// Sets the conversation's state, or clears it without a state. Without `set_at` the time is now.
Result<void> set_thread_state(sqlite::Connection& db, std::string_view thread,
                              std::optional<std::string_view> state,
                              std::optional<std::string_view> until,
                              std::optional<std::string_view> cancel,
                              std::optional<std::string_view> set_at);

// The ids of the messages of a resolved conversation, in id order.
Result<std::vector<std::string>> thread_message_ids(sqlite::Connection& db,
                                                    std::string_view thread);

// The pins on the messages of a resolved conversation, by message id.
Result<std::vector<PinEntry>> thread_pins(sqlite::Connection& db, std::string_view thread);

}  // namespace zarno::server::bucket
