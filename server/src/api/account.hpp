#pragma once

#include <string>
#include <string_view>

#include "platform/src/http/request.hpp"
#include "platform/src/http/response.hpp"
#include "server/src/api/state.hpp"

namespace zarno::server::api {

// GET /healthz: that the server answers.
http::Task<http::Response> healthz(ApiState state, http::Request request);

// GET /auth/config: the issuer and client id a client signs in with, and the scopes it asks for.
http::Task<http::Response> get_auth_config(ApiState state, http::Request request);

// GET /workspaces: the signed-in person's workspaces. A device keeps one workspace, which it
// names only in demo mode; elsewhere it answers 404.
http::Task<http::Response> list_workspaces(ApiState state, http::Request request);

// DELETE /me: deletes the signed-in person with every workspace they own, once nobody else is in
// them, and records the sign-in as deleted so that its older tokens are refused (204). 409 names
// the owned workspaces that still hold other people or open invitations; a device answers 404.
http::Task<http::Response> delete_me(ApiState state, http::Request request);

// The well-known protected-resource document: which sign-in server guards this server and under
// which resource assistants ask for their tokens. 404 without a configured audience.
http::Task<http::Response> resource_metadata(ApiState state, http::Request request);

// The resource of assistants: the base without its trailing slashes, then "/mcp". Pure.
std::string mcp_resource(std::string_view base);

}  // namespace zarno::server::api
