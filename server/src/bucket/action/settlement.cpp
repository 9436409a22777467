/*
 * Reads the queued provider writes back in id order and settles those whose outcome is known, all
 * in one transaction. A confirmed write leaves the queue and its change is applied locally; one
 * that has already left the queue can contribute only a moved message's new handle. Given-up
 * writes are deleted with no local change.
 */
#include <format>

#include "platform/src/json/value.hpp"
#include "server/src/bucket/action/provider_writes.hpp"
#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/storage.hpp"

namespace zarno::server {
namespace {

using namespace provider;

// The folder column is read for a move alone, so its content does not matter for the other kinds.
Result<WriteAction> stored_action(const sqlite::Row& row) {
  const auto kind = TRY(row.text(3));
  if (kind == "mark_read") return MarkRead{};
  if (kind == "mark_unread") return MarkUnread{};
  if (kind == "pin") return Pin{};
  if (kind == "unpin") return Unpin{};
  if (kind == "archive") return Archive{};
  if (kind == "trash") return Trash{};
  if (kind == "delete") return Delete{};
  if (kind == "move") return Move{TRY(row.text(4))};
  return fail(std::format("unknown provider write kind {}", quoted(kind)));
}

// The column numbers here and in stored_action follow the SELECT in pending_provider_writes, so
// they must change together.
Result<bucket::PendingProviderWrite> pending_row(const sqlite::Row& row) {
  bucket::PendingProviderWrite write;
  write.action = TRY(stored_action(row));
  write.provider_ref = TRY(bucket::decode_provider_ref(TRY(row.text(5))));
  write.id = TRY(row.integer(0));
  write.account = TRY(row.text(1));
  write.message_id = TRY(row.text(2));
  return write;
}

}  // namespace

Result<std::vector<bucket::PendingProviderWrite>> Bucket::pending_provider_writes() {
  std::vector<bucket::PendingProviderWrite> writes;
  TRY(
      db_.each("SELECT id, account, message_id, kind, folder, provider_ref FROM provider_writes "
               "ORDER BY id",
               {}, [&](const sqlite::Row& row) -> Result<void> {
                 writes.push_back(TRY(pending_row(row)));
                 return {};
               }));
  return writes;
}

Result<void> Bucket::settle_provider_writes(std::span<const bucket::SettledWrite> confirmations,
                                            std::span<const std::int64_t> given_up) {
  auto write = TRY(begin_write());
  for (const auto& settled : confirmations) {
    // The deleted row count tells whether the write was still queued. If write 8 has replaced
    // write 7, confirming 7 deletes nothing, and its change is not applied over the newer one.
    const bool present = TRY(db_.run("DELETE FROM provider_writes WHERE id = ?1", settled.id)) > 0;
    const auto* moved = std::get_if<Moved>(&settled.confirmation);
    if (present) {
      TRY(bucket::confirm_write(db_, settled.message_id, settled.confirmation));
    } else if (moved && TRY(db_.optional<std::int64_t>(
                            "SELECT 1 FROM messages WHERE message_id = ?1", settled.message_id))) {
      // A newer gesture placed the message since; only its new handle is kept.
      TRY(bucket::store_provider_ref(db_, settled.message_id, moved->provider_ref));
    }
    // Other writes still queued for the message hold the handle from before the move, so they take
    // the new one.
    if (moved) {
      TRY(db_.run("UPDATE provider_writes SET provider_ref = ?2 WHERE message_id = ?1",
                  settled.message_id, bucket::encode_provider_ref(moved->provider_ref)));
    }
  }
  // One JSON array lets a single statement delete them all; an empty list deletes nothing.
  json::Array ids;
  for (auto id : given_up) ids.emplace_back(id);
  TRY(db_.run("DELETE FROM provider_writes WHERE id IN (SELECT value FROM json_each(?1))",
              json::write(json::Value(std::move(ids)))));
  return commit(std::move(write));
}

}  // namespace zarno::server
