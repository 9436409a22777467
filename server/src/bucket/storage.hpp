#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"
#include "server/src/bucket/records.hpp"
#include "server/src/provider/records.hpp"

// The parts of message storage that run inside a caller's transaction, on its connection and
// thread: the provider write-back and the replica mirror share them with the bucket's own writes.
namespace zarno::server::bucket {

// Replaces the message's provider handle; without a handle the message is left with none.
Result<void> store_provider_ref(sqlite::Connection& db, std::string_view message_id,
                                const std::optional<provider::ProviderRef>& handle);

// The account's stored messages that have a provider handle, in no order.
Result<std::vector<ProviderMessage>> provider_messages(sqlite::Connection& db,
                                                       std::string_view account);

// Deletes a message with its read mark; its tags, attachments and handle go with it.
Result<void> remove_message(sqlite::Connection& db, std::string_view message_id);

// The ids of the queued actions that belong to the account: its sends, those on drafts written
// from its addresses, and those on conversations that only its mail is in.
Result<std::vector<std::string>> account_actions(sqlite::Connection& db, std::string_view account);

// Deletes what only this device keeps of an account: the given actions with their kept replies,
// its queued provider writes and its sync cursor.
Result<void> remove_device_rows(sqlite::Connection& db, std::string_view account,
                                std::span<const std::string> actions);

// Deletes the account with everything that is its alone: messages, their conversations' records,
// drafts written from its addresses, its queued actions and write-backs, folders and cursor.
// Gives false, changing nothing, when there is no such account.
Result<bool> purge_account_data(sqlite::Connection& db, std::string_view account);

// Applies a provider's seen flag unless the message's read mark changed locally after `since` or
// a write-back of it is pending. Sent mail stays seen.
Result<void> set_provider_seen(sqlite::Connection& db, std::string_view message_id, bool seen,
                               std::int64_t since);
// Applies a provider's pin the same way; unpinning removes only the provider's own pin.
Result<void> set_provider_pinned(sqlite::Connection& db, std::string_view message_id, bool pinned,
                                 std::int64_t since);

// The addresses of a stored address list, one per line; none gives an empty list. Any thread may
// call it.
std::vector<std::string> decode_addresses(const std::optional<std::string>& stored);

}  // namespace zarno::server::bucket
