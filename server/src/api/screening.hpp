#pragma once

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/state.hpp"

// The sender endpoints: a sender's screener verdict and the view its mail is routed to. Both need
// the active workflow to offer the operation. On a mirroring device each becomes one queued action
// on "sender:" + address, checked first exactly as the direct change would be.
namespace zarno::server::api {

// Whether the verdict is one the screener takes: "in", "out" or "pending", exactly. Pure.
bool known_verdict(std::string_view verdict);

// POST /screen: "in", "out" or "pending"; out and pending also drop the sender's route and the
// user's own placements of its conversations.
http::Task<http::Response> screen(ApiState state, http::Request request);

// POST /route: approves a pending sender and routes it to a routable view; a screened-out sender
// is refused with 409 and left as it was.
http::Task<http::Response> route(ApiState state, http::Request request);

}  // namespace zarno::server::api
