#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/error.hpp"
#include "server/src/api/read_records.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server {
class Bucket;
struct MessageDetail;
}  // namespace zarno::server

namespace zarno::server::api {

// The conversation key of a message looked up by that id: 404 "unknown message_id" when there
// was none, 500 when it has no key. Pure.
ApiResult<std::string> stored_thread(const std::optional<MessageDetail>& message,
                                     std::string_view message_id);

// The conversation key stored with the message: 404 "unknown message_id" for an id that no stored
// message has, 500 for a message without a key or a failed read. Reads only; runs on the caller's
// thread.
ApiResult<std::string> thread_for_known_message(Bucket& bucket, std::string_view message_id);

// The whole conversation that holds the stored message, read from the workspace's own bucket on
// a connection of its own that is closed before it returns. Blocks the caller for the reads.
ApiResult<ThreadResponse> thread_response(const Workspace& workspace, std::string_view message_id);

// GET /threads/{message_id}: the conversation of a stored message.
http::Task<http::Response> get_thread(ApiState state, http::Request request);

}  // namespace zarno::server::api
