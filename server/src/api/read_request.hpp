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

// The refusal of a query string that does not read: an error of the kind Rejection::bad_query
// whose text is "Failed to deserialize query string: " and the reader's message, once. A refusal
// that already is one is given back as it is. Pure.
Error unreadable_query(Error cause);

// The query string read as the record T, whose fields are optional texts; keys of no field are
// ignored. A query string that does not decode, or does not read, is refused with
// `unreadable_query`, which http::rejection_response answers as the framework's own 400.
template <class T>
Result<T> query_record(const http::Request& request) {
  auto object = query_object(request);
  if (!object) return std::unexpected(unreadable_query(std::move(object.error())));
  auto record = json::from_value<T>(*object);
  if (!record) return std::unexpected(unreadable_query(std::move(record.error())));
  return record;
}

}  // namespace zarno::server::api
