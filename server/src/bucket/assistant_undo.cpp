#include "server/src/bucket/assistant_undo.hpp"

#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/screener.hpp"
#include "server/src/bucket/sender_routes.hpp"
#include "server/src/bucket/threads.hpp"

namespace zarno::server {
namespace {

using bucket::assistant_undo::Landing;

// Puts the tags back as the user's own placements; a message no longer stored gets nothing,
// and a tag the message carries already keeps its row.
Result<void> put_back(sqlite::Connection& db, std::span<const Landing> landings) {
  for (const auto& landing : landings) {
    TRY(
        db.run("INSERT OR IGNORE INTO tags(message_id, tag, source) "
               "SELECT message_id, ?2, 'user' FROM messages WHERE message_id = ?1",
               landing.message_id, landing.tag));
  }
  return {};
}

}  // namespace

Result<void> Bucket::restore_assistant_sender(
    std::string_view sender, const bucket::assistant_undo::SenderDecision& decision) {
  auto write = TRY(begin_write());
  if (decision.verdict == model::Verdict::pending) {
    TRY(bucket::forget_verdict(db_, sender));
  } else {
    TRY(bucket::store_verdict(db_, sender, model::verdict_name(decision.verdict)));
  }
  if (decision.route) {
    TRY(bucket::store_route(db_, sender, *decision.route));
  } else {
    TRY(bucket::delete_route(db_, sender));
  }
  TRY(put_back(db_, decision.landings));
  return commit(std::move(write));
}

Result<void> Bucket::restore_assistant_thread(
    std::string_view thread, const std::optional<bucket::assistant_undo::HeldState>& held,
    std::optional<std::span<const Landing>> landings) {
  auto write = TRY(begin_write());
  if (held) {
    TRY(bucket::set_thread_state(db_, thread, held->state, held->until, held->cancel,
                                 held->set_at));
  } else {
    TRY(bucket::set_thread_state(db_, thread, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt));
  }
  if (landings) {
    // Only the messages whose stored thread is the recorded one: those merged in since keep
    // their own placements.
    TRY(
        db_.run("DELETE FROM tags WHERE source = 'user' AND tag GLOB 'landing:*' "
                "AND message_id IN (SELECT message_id FROM messages WHERE thread = ?1)",
                thread));
    TRY(put_back(db_, *landings));
  }
  return commit(std::move(write));
}

}  // namespace zarno::server
