/*
 * Keeps one view per sender in the route table and ties routing to the sender's screening verdict.
 * The free functions work in a transaction that the caller holds, while the Bucket methods that
 * write open one with begin_write and finish it with commit. Leaving such a method early, on a
 * refusal or an error, skips the commit.
 */
#include "server/src/bucket/sender_routes.hpp"

#include "server/src/bucket/bucket.hpp"
#include "server/src/bucket/screener.hpp"

namespace zarno::server {
namespace bucket {

Result<void> store_route(sqlite::Connection& db, std::string_view sender, std::string_view view) {
  TRY(
      db.run("INSERT INTO route(sender, view) VALUES (?1, ?2) "
             "ON CONFLICT(sender) DO UPDATE SET view=excluded.view",
             sender, view));
  return {};
}

Result<void> route_approving(sqlite::Connection& db, std::string_view sender,
                             std::string_view view) {
  // Only the presence of a verdict is tested, not its value.
  if (!TRY(db.optional<std::string>("SELECT verdict FROM screener WHERE sender = ?1", sender))) {
    TRY(store_verdict(db, sender, "in"));
  }
  return store_route(db, sender, view);
}

Result<void> delete_route(sqlite::Connection& db, std::string_view sender) {
  TRY(db.run("DELETE FROM route WHERE sender = ?1", sender));
  return {};
}

}  // namespace bucket

Result<RouteOutcome> Bucket::route_sender(std::string_view sender, std::string_view view,
                                          bool routable) {
  if (!routable) return RouteOutcome::not_routable;
  // The write opens before the verdict is read, so the check and the route it permits belong to
  // one transaction.
  auto write = TRY(begin_write());
  switch (TRY(sender_verdict(sender))) {
    case model::Verdict::out: return RouteOutcome::screened_out;
    case model::Verdict::pending:
      // Routing approves the sender; approving removes nothing.
      TRY(bucket::store_verdict(db_, sender, "in"));
      break;
    case model::Verdict::in: break;
  }
  TRY(bucket::store_route(db_, sender, view));
  TRY(commit(std::move(write)));
  return RouteOutcome::routed;
}

Result<std::optional<std::string>> Bucket::sender_route(std::string_view sender) {
  return db_.optional<std::string>("SELECT view FROM route WHERE sender = ?1", sender);
}

// Unlike route_sender, this neither reads nor stores a verdict.
Result<void> Bucket::set_route(std::string_view sender, std::string_view view) {
  auto write = TRY(begin_write());
  TRY(bucket::store_route(db_, sender, view));
  return commit(std::move(write));
}

}  // namespace zarno::server
