#include "server/src/api/sync_status.hpp"

#include "platform/src/http/rejection.hpp"

namespace zarno::server::api {

http::Task<http::Response> get_sync(ApiState, http::Request request) {
  auto workspace = request.extensions().required<Workspace>();
  if (!workspace) co_return http::rejection_response(workspace.error());
  co_return http::Response::json(workspace->sync_control.snapshot());
}

http::Task<http::Response> post_sync(ApiState state, http::Request request) {
  auto workspace = request.extensions().required<Workspace>();
  if (!workspace) co_return http::rejection_response(workspace.error());
  const auto& hub = workspace->sync_control;
  const auto result = hub.request();
  if (result != CheckRequestResult::unavailable) {
    co_return http::Response::json(
        CheckMailAccepted{.accepted = result == CheckRequestResult::requested,
                          .generation = hub.requested()},
        202);
  }
  if (state.remote && hub.snapshot().remote_reachable != true) {
    co_return ApiError::coded(503, "remote_unavailable", "the remote server is unavailable")
        .into_response();
  }
  co_return ApiError{503, "Mail checking is unavailable in this server mode.", {}, {}}
      .into_response();
}

}  // namespace zarno::server::api
