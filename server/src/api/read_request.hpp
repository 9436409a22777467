#pragma once

#include <string>

#include "platform/src/error.hpp"
#include "platform/src/http/request.hpp"
#include "server/src/workspaces/workspace.hpp"

namespace zarno::server::api {

// What the message read routes take from a request: the selected workspace and the decoded
// `message_id` path segment. Any text is a valid id.
struct MessageRequest {
  Workspace workspace;
  std::string message_id;
};

// The workspace and id of the request; a request without them is the framework's to refuse (see
// http::rejection_response).
Result<MessageRequest> message_request(const http::Request& request);

}  // namespace zarno::server::api
