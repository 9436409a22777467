/*
 * Reports a workspace's sync status and takes requests to check mail now. A request goes to the
 * workspace's own hub first; only when the hub is unavailable does it go on to the hosted service,
 * and without a remote it ends in a 503.
 */
#include "server/src/api/sync_status.hpp"

#include <format>

#include "platform/src/http/rejection.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/mirror_guards.hpp"
#include "server/src/workspaces/remote_content.hpp"

namespace zarno::server::api {
namespace {

ApiError no_mail_checks() {
  return {503, "Mail checking is unavailable in this server mode.", {}, {}};
}

// The hosted service's answer to a mail check, passed through as it came.
http::Task<http::Response> forward_check(std::shared_ptr<RemoteContent> remote) {
  // A failed call becomes a 502 with the full error text, an empty reply becomes the 503 for no
  // mail checks, and anything else is passed on.
  auto reply = co_await remote->check_mail();
  if (!reply) {
    co_return ApiError{
        502, std::format("remote mail check failed: {}", reply.error().full()), {}, {}}
        .into_response();
  }
  if (!*reply) co_return no_mail_checks().into_response();
  auto response = (*reply)->into_response();
  if (!(*reply)->content_type) response.headers().set("content-type", "application/octet-stream");
  co_return response;
}

}  // namespace

http::Task<http::Response> get_sync(ApiState, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  co_return http::Response::json(workspace.sync_control.snapshot());
}

http::Task<http::Response> post_sync(ApiState state, http::Request request) {
  auto workspace = CO_TRY_ANSWER(request.extensions().required<Workspace>());
  const auto& hub = workspace.sync_control;
  const auto result = hub.request();
  // A request that the hub answers with neither requested nor unavailable still gets a 202, with
  // accepted false and the hub's requested generation.
  if (result != CheckRequestResult::unavailable) {
    co_return http::Response::json(
        CheckMailAccepted{.accepted = result == CheckRequestResult::requested,
                          .generation = hub.requested()},
        202);
  }
  if (!state.remote) co_return no_mail_checks().into_response();
  auto remote = CO_TRY_ANSWER(require_remote(state, workspace));
  co_return co_await forward_check(std::move(remote));
}

}  // namespace zarno::server::api
