#include "server/src/api/account.hpp"

#include "platform/src/http/rejection.hpp"
#include "server/src/api/records.hpp"

namespace zarno::server::api {

http::Task<http::Response> healthz(ApiState, http::Request) {
  co_return http::Response::json(HealthResponse{});
}

http::Task<http::Response> get_auth_config(ApiState state, http::Request) {
  co_return http::Response::json(
      AuthConfigResponse{.issuer = state.issuer, .client_id = state.client_id});
}

http::Task<http::Response> list_workspaces(ApiState state, http::Request request) {
  if (auto context = request.extensions().required<AuthContext>(); !context) {
    co_return http::rejection_response(context.error());
  }
  if (state.device() == nullptr) {
    co_return no_directory().into_response();
  }
  if (!state.demo)
    co_return ApiError{404, "this server keeps one workspace", {}, {}}.into_response();
  co_return http::Response::json(WorkspacesResponse{.workspaces = {}, .single_workspace = true});
}

}  // namespace zarno::server::api
