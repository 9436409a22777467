#include "server/src/api/read_request.hpp"

namespace zarno::server::api {

Result<MessageRequest> message_request(const http::Request& request) {
  auto workspace = TRY(request.extensions().required<Workspace>());
  auto message_id = TRY(request.required_param("message_id"));
  return MessageRequest{std::move(workspace), std::move(message_id)};
}

}  // namespace zarno::server::api
