#include "server/src/api/actions.hpp"

#include <format>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/action_records.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/workspaces/remote_content.hpp"

namespace zarno::server::api {
namespace {

ApiError not_found(std::string_view what, std::string_view id) {
  return ApiError{404, std::format("{} {}", what, quoted(id)), {}, {}};
}

// The device's hosted client and the request's action id, or the answer that refuses them.
struct QueueRequest {
  std::shared_ptr<RemoteContent> remote;
  PathRequest path;
};

std::expected<QueueRequest, http::Response> queue_request(const ApiState& state,
                                                          const http::Request& request) {
  auto path = path_request(request, "id");
  if (!path) return std::unexpected(http::rejection_response(path.error()));
  auto remote = require_device(state);
  if (!remote) return std::unexpected(remote.error().into_response());
  return QueueRequest{*std::move(remote), *std::move(path)};
}

// Applies the store change on the blocking pool, on a connection of its own that is closed
// before any replay.
template <class Change>
http::Task<ApiResult<bool>> on_bucket(Workspace workspace, Change change) {
  co_return co_await async::blocking([&]() -> ApiResult<bool> {
    auto bucket = open_bucket(workspace);
    if (!bucket) return std::unexpected(std::move(bucket.error()));
    auto changed = change(*bucket);
    if (!changed) return std::unexpected(ApiError::internal(changed.error()));
    return *changed;
  });
}

}  // namespace

http::Task<http::Response> list_actions(ApiState state, http::Request request) {
  if (auto remote = require_device(state); !remote) co_return remote.error().into_response();
  auto workspace = request_workspace(request);
  if (!workspace) co_return http::rejection_response(workspace.error());
  auto actions = co_await async::blocking([&]() -> ApiResult<std::vector<action::QueuedAction>> {
    auto bucket = open_bucket(*workspace);
    if (!bucket) return std::unexpected(std::move(bucket.error()));
    auto listed = bucket->actions();
    if (!listed) return std::unexpected(ApiError::internal(listed.error()));
    return *std::move(listed);
  });
  if (!actions) co_return actions.error().into_response();
  co_return http::Response::json(*actions);
}

http::Task<http::Response> retry_action(ApiState state, http::Request request) {
  auto input = queue_request(state, request);
  if (!input) co_return std::move(input.error());
  const auto& [remote, path] = *input;
  auto retried = co_await on_bucket(
      path.workspace, [&](Bucket& bucket) { return bucket.retry_action(path.param); });
  if (!retried) co_return retried.error().into_response();
  if (!*retried) co_return not_found("blocked action", path.param).into_response();
  co_await replay_now(*remote, path.workspace);
  co_return ok_response();
}

http::Task<http::Response> discard_action(ApiState state, http::Request request) {
  auto input = queue_request(state, request);
  if (!input) co_return std::move(input.error());
  const auto& [remote, path] = *input;
  auto cancelled = co_await remote->cancel_send(path.workspace.bucket_path,
                                                path.workspace.bucket_key, path.param);
  if (!cancelled) co_return ApiError::internal(cancelled.error()).into_response();
  if (*cancelled && !**cancelled) {
    co_return ApiError::conflict("send is already delivering").into_response();
  }
  if (!*cancelled) {
    auto discarded = co_await on_bucket(
        path.workspace, [&](Bucket& bucket) { return bucket.discard_action(path.param); });
    if (!discarded) co_return discarded.error().into_response();
    if (!*discarded) co_return not_found("action", path.param).into_response();
  }
  replay_in_background(*remote, path.workspace);
  co_return ok_response();
}

http::Task<http::Response> resolve_action(ApiState state, http::Request request) {
  auto path = path_request(request, "id");
  if (!path) co_return http::rejection_response(path.error());
  auto body = read_body<ResolveActionRequest>(request);
  if (!body) co_return body.error().into_response();
  if (body->choice != "local" && body->choice != "provider") {
    co_return ApiError::bad_request("choice must be local or provider").into_response();
  }
  auto remote = require_device(state);
  if (!remote) co_return remote.error().into_response();
  // Every failure of a resolve is the caller's to correct, the store's own included.
  auto resolved = co_await async::blocking([&]() -> Result<bool> {
    auto bucket = TRY(path->workspace.open());
    return bucket.resolve_action(path->param, body->choice);
  });
  if (!resolved) co_return ApiError::bad_request(resolved.error().text()).into_response();
  if (!*resolved) co_return not_found("action", path->param).into_response();
  if (body->choice == "local") co_await replay_now(**remote, path->workspace);
  co_return ok_response();
}

}  // namespace zarno::server::api
