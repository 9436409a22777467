#pragma once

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

}  // namespace zarno::server::api
