#pragma once

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server::api {

// POST /batch: one action on many targets, answering how many were carried out and which failed.
// A copy that mirrors nothing applies the whole batch in one store transaction; a mirroring
// device queues one action per target and replays them in the background, except a permanent
// delete, which it forwards to the hosted server and whose reply it passes back unchanged.
// Every action, marking read included, needs a member who may change mail.
http::Task<http::Response> batch_actions(ApiState state, http::Request request);

}  // namespace zarno::server::api
