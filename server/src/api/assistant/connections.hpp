#pragma once

#include <string>
#include <vector>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "platform/src/json/record.hpp"
#include "server/src/api/state.hpp"
#include "server/src/workspaces/assistant_activity.hpp"

// A person's assistant connections and their permissions. Connections are the person's, not the
// workspace's; a server without a directory answers 404 "this server has no connected
// assistants". Handlers run on the request's task.
namespace zarno::server::api {

// The body of PUT /assistants/{client}.
struct AssistantRequest {
  std::string name;
  std::vector<std::string> accounts;

  static constexpr auto fields = json::fields(json::field("name", &AssistantRequest::name),
                                              json::field("accounts", &AssistantRequest::accounts));
};

// The reply of GET /assistants: newest connection first.
struct AssistantsResponse {
  std::vector<Assistant> assistants;

  static constexpr auto fields =
      json::fields(json::field("assistants", &AssistantsResponse::assistants));
};

ApiError no_assistants();
ApiError unknown_client();

http::Task<http::Response> list_assistants(ApiState state, http::Request request);
// Saves the connection under a name and the selected workspace's accounts it may see.
http::Task<http::Response> save_assistant(ApiState state, http::Request request);
// Removes the connection and denies its pending approvals (204, also for an unknown one).
http::Task<http::Response> remove_assistant(ApiState state, http::Request request);
http::Task<http::Response> get_permissions(ApiState state, http::Request request);
// Replaces the eight settings; a body that is not them is the framework's to refuse.
http::Task<http::Response> set_permissions(ApiState state, http::Request request);

}  // namespace zarno::server::api
