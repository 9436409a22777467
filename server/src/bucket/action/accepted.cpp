/*
 * Stores what a repeated request needs in two tables, both looked up by the pair of key and
 * request. hold_send writes a pending row before the answer is known, and accept_action later
 * stores the answer and clears that row in one write. drop_pending_send clears the row without
 * storing an answer. The two readers give an empty optional when no row matches both values.
 */
#include "server/src/bucket/action/accepted.hpp"

#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/drafts.hpp"

namespace zarno::server {

Result<void> Bucket::accept_action(std::string_view key, std::string_view request,
                                   std::uint16_t status,
                                   std::optional<std::string_view> content_type,
                                   std::span<const std::byte> body,
                                   std::optional<std::string_view> fingerprint) {
  // In turn with the other writers of the file, as every write of the bucket takes its lock.
  auto write = TRY(begin_write());
  // IGNORE keeps a row that is already there, so a second answer does not replace the first one,
  // and the call still goes on to clear the pending row.
  TRY(
      db_.run("INSERT OR IGNORE INTO accepted_actions(id, request, status, content_type, body, "
              "fingerprint) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
              key, request, status, content_type, body, fingerprint));
  // In the same write as the insert: apart, a crash between the two could leave a request both
  // answered and pending.
  TRY(db_.run("DELETE FROM pending_sends WHERE id = ?1 AND request = ?2", key, request));
  return write.commit();
}

Result<std::optional<bucket::AcceptedResponse>> Bucket::accepted_action(std::string_view key,
                                                                        std::string_view request) {
  auto row = TRY((db_.optional<std::uint16_t, std::optional<std::string>, sqlite::Blob,
                               std::optional<std::string>>(
      "SELECT status, content_type, body, fingerprint FROM accepted_actions "
      "WHERE id = ?1 AND request = ?2",
      key, request)));
  if (!row) return std::optional<bucket::AcceptedResponse>();
  // These are references into the row, which the moves below empty.
  auto& [status, content_type, body, fingerprint] = *row;
  return bucket::AcceptedResponse{status, std::move(content_type), std::move(body),
                                  std::move(fingerprint)};
}

Result<void> Bucket::hold_send(const bucket::PendingSend& pending,
                               const bucket::DraftSnapshot* draft) {
  auto write = TRY(begin_write());
  // A null draft means that there is none to save. Otherwise the draft and the pending row commit
  // together or not at all.
  if (draft != nullptr) TRY(bucket::write_draft(db_, *draft));
  // REPLACE lets a later hold overwrite the fingerprint and message id of an earlier one.
  TRY(
      db_.run("INSERT OR REPLACE INTO pending_sends(id, request, fingerprint, message_id) "
              "VALUES (?1, ?2, ?3, ?4)",
              pending.key, pending.request, pending.fingerprint, pending.message_id));
  return commit(std::move(write));
}

Result<std::optional<bucket::PendingSend>> Bucket::pending_send(std::string_view key,
                                                                std::string_view request) {
  auto row = TRY((db_.optional<std::string, std::string>(
      "SELECT fingerprint, message_id FROM pending_sends WHERE id = ?1 AND request = ?2", key,
      request)));
  if (!row) return std::optional<bucket::PendingSend>();
  auto& [fingerprint, message_id] = *row;
  return bucket::PendingSend{std::string(key), std::string(request), std::move(fingerprint),
                             std::move(message_id)};
}

Result<void> Bucket::drop_pending_send(std::string_view key, std::string_view request) {
  // Finding no row to delete also counts as success.
  TRY(db_.run("DELETE FROM pending_sends WHERE id = ?1 AND request = ?2", key, request));
  return {};
}

}  // namespace zarno::server
