#pragma once

#include <functional>
#include <memory>

#include "platform/src/error.hpp"
#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/state.hpp"

// POST /send, the one way a message leaves the system.
namespace zarno::server::api {

// POST /send. Without `commit` it only plans: who would send what to whom, after checking the
// sender, the recipients and the conversation answered. Committed on a server that holds the
// workspace's data, it saves the draft as sent, sends through the account's provider, stores the
// sent copy and removes the draft; once the provider has accepted, a failure to store the copy or
// remove the draft is recorded as a problem and the answer is still 200. Committed on a mirroring
// device, it queues the send for the hosted server and answers at once with `queued`. Committed
// sends of one Message-ID in one workspace run one after the other.
http::Task<http::Response> send(ApiState state, http::Request request);

}  // namespace zarno::server::api
