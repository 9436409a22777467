/*
 * Takes the workspace, message id and query string out of a request, handing each failure back as
 * an error for the caller to answer.
 */
#include "server/src/api/read_request.hpp"

#include <format>

#include "platform/src/http/rejection.hpp"

namespace zarno::server::api {

Result<MessageRequest> message_request(const http::Request& request) {
  // TRY returns at the first failure, so a missing workspace is reported before a missing id.
  auto workspace = TRY(request.extensions().required<Workspace>());
  auto message_id = TRY(request.required_param("message_id"));
  return MessageRequest{std::move(workspace), std::move(message_id)};
}

Result<json::Value> query_object(const http::Request& request) {
  auto query = TRY(request.query());
  json::Object object;
  // Assigning by key keeps one value per key: a=1 followed by a=2 would leave 2.
  for (const auto& [key, value] : query) object[key] = value;
  return json::Value(std::move(object));
}

Error unreadable_query(Error cause) {
  if (cause.is(http::Rejection::bad_query)) return cause;
  return Error(http::Rejection::bad_query,
               std::format("Failed to deserialize query string: {}", cause.text()));
}

}  // namespace zarno::server::api
