#pragma once

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/state.hpp"

// The endpoints of a mirroring device's queue of actions: what waits for the hosted server, and
// how the user steers it. Elsewhere they refuse with 403.
namespace zarno::server::api {

// GET /actions: every queued action but draft saves and deletions, in queue order.
http::Task<http::Response> list_actions(ApiState state, http::Request request);

// POST /actions/{id}/retry: queues a blocked action again and answers after a replay has run.
http::Task<http::Response> retry_action(ApiState state, http::Request request);

// POST /actions/{id}/discard: drops the action and undoes its local effect; a send not yet being
// delivered turns back into a save of its draft instead.
http::Task<http::Response> discard_action(ApiState state, http::Request request);

// POST /actions/{id}/resolve: settles a blocked note or rename conflict, keeping the local value
// ("local", replayed before the answer) or the hosted server's ("provider").
http::Task<http::Response> resolve_action(ApiState state, http::Request request);

}  // namespace zarno::server::api
