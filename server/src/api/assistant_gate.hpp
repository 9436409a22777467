#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/src/http/request.hpp"
#include "server/src/api/state.hpp"
#include "server/src/workspaces/permission.hpp"

namespace zarno::server {
class Registry;
}

namespace zarno::server::api {

// A request made with a connected assistant's token rather than the person's own: the client it
// signed in as. Put in the request's extensions by workspace selection on a hosted server.
struct AssistantCaller {
  std::string client;
};

// The client of an assistant's token: on a hosted server, a token issued to a client other than
// the server's own sign-in client and the desktop's. None for the person's own tokens and on a
// device. Pure.
std::optional<std::string> assistant_client(const ApiState& state, const AuthContext& context);

// "The", the permission's name in double quotes, and "permission is off for this assistant.";
// for one of the eight named permissions. Pure.
std::string off(Permission permission);

// The assistant permission of the route the request matched, as the route table assigns it;
// closed to assistants when the request matched no row.
Permission route_permission(const http::Request& request);

// Whether the person's assistant may call a route of this permission: 403 "assistant" when the
// assistant is not connected, the route is closed to assistants, the permission is not allowed
// always, or, given the workspace's accounts, the assistant may not see every one of them. For a
// caller holding the directory lock.
ApiResult<void> permit_assistant(Registry& registry, std::string_view person,
                                 std::string_view client, Permission permission,
                                 std::optional<std::span<const std::string>> workspace_accounts);

// The same for an account route, which has no workspace: looks the route up on the request and
// takes the directory lock. Nothing for the person's own calls.
ApiResult<void> permit_account_route(const ApiState& state, Hosted& hosted,
                                     const AuthContext& context, std::string_view person,
                                     const http::Request& request);

}  // namespace zarno::server::api
