#pragma once

#include <string_view>

#include "platform/src/error.hpp"
#include "platform/src/sqlite/connection.hpp"

namespace zarno::server {

// What routing a sender came to: routed, refused for a view that takes no routes, or refused
// for a sender that is screened out.
enum class RouteOutcome { routed, not_routable, screened_out };

namespace bucket {

// Routes the sender to the view, replacing an earlier route, inside the caller's transaction;
// no verdict is checked and nothing is committed.
Result<void> store_route(sqlite::Connection& db, std::string_view sender, std::string_view view);

// Routes the sender to the view as a queued or batched route does: a sender without a verdict
// is approved first, and one screened out keeps its verdict and still gets the route. Inside
// the caller's transaction; never commits.
Result<void> route_approving(sqlite::Connection& db, std::string_view sender,
                             std::string_view view);

// Removes the sender's route inside the caller's transaction; never commits.
Result<void> delete_route(sqlite::Connection& db, std::string_view sender);

}  // namespace bucket
}  // namespace zarno::server
