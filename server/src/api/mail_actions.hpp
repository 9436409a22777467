#pragma once

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/state.hpp"

// The single-message endpoints: each plans its provider write, or carries it out when the
// optional body says {"commit": true}, and answers a WriteBackResponse.
namespace zarno::server::api {

// POST /messages/{message_id}/read.
http::Task<http::Response> mark_read(ApiState state, http::Request request);
// POST /messages/{message_id}/trash: a committed trash covers the whole conversation.
http::Task<http::Response> trash(ApiState state, http::Request request);
// POST /messages/{message_id}/delete: a permanent delete of messages in Trash. On a mirroring
// device a committed delete is forwarded to the hosted server and its reply passed back as it
// came; the local copy learns of it through the mirror.
http::Task<http::Response> delete_message(ApiState state, http::Request request);

}  // namespace zarno::server::api
