#pragma once

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server::api {

// GET /messages/{message_id}: one stored message in full, with its tags, attachments and the name
// and note of its conversation.
http::Task<http::Response> get_message(ApiState state, http::Request request);

}  // namespace zarno::server::api
