#pragma once

#include <string>

#include "platform/src/error.hpp"
#include "platform/src/http/request.hpp"
#include "platform/src/json/record.hpp"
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

// The decoded query string as a JSON object of texts, keys in their order.
Result<json::Value> query_object(const http::Request& request);

// The query string read as the record T, whose fields are optional texts; keys of no field are
// ignored. A query string that does not decode, or does not read, is refused.
template <class T>
Result<T> query_record(const http::Request& request) {
  return json::from_value<T>(TRY(query_object(request)));
}

}  // namespace zarno::server::api
