/*
 * Lets a device steer its queued actions. A handler first gets the path, workspace and remote
 * client it needs, and any refusal there ends it through CO_TRY_ANSWER. Store work then runs on
 * the blocking pool with a bucket opened for that call alone, and its bool result tells whether an
 * action was found. Only after that does a handler replay the queue through the remote client,
 * either waiting for it or leaving it in the background.
 */
#include "server/src/api/actions.hpp"

#include <format>

#include "platform/src/async/blocking.hpp"
#include "platform/src/http/rejection.hpp"
#include "server/src/api/action_records.hpp"
#include "server/src/api/answer.hpp"
#include "server/src/api/guards.hpp"
#include "server/src/api/mail_request.hpp"
#include "server/src/api/store_failure.hpp"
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

// The path is read before the device is checked, so a malformed path is refused as such even where
// the device would be refused too. Both refusals become finished responses here, which
// error_answer passes on unchanged.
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
  // The lambda may capture by reference because this coroutine stays suspended, with workspace and
  // change in its frame, until the blocking call is done.
  co_return co_await async::blocking([&]() -> ApiResult<bool> {
    auto bucket = TRY(open_bucket(workspace));
    return store_result(change(bucket));
  });
}

}  // namespace

http::Task<http::Response> list_actions(ApiState state, http::Request request) {
  // Only the check matters here; the remote client is dropped, as listing reads the local store
  // alone.
  CO_TRY_ANSWER(require_device(state));
  auto workspace = CO_TRY_ANSWER(request_workspace(request));
  auto actions =
      CO_TRY_ANSWER(co_await async::blocking([&]() -> ApiResult<std::vector<action::QueuedAction>> {
        auto bucket = TRY(open_bucket(workspace));
        return store_result(bucket.actions());
      }));
  co_return http::Response::json(actions);
}

http::Task<http::Response> retry_action(ApiState state, http::Request request) {
  const auto [remote, path] = CO_TRY_ANSWER(queue_request(state, request));
  auto retried = CO_TRY_ANSWER(co_await on_bucket(
      path.workspace, [&](Bucket& bucket) { return bucket.retry_action(path.param); }));
  if (!retried) co_return not_found("blocked action", path.param).into_response();
  co_await replay_now(*remote, path.workspace);
  co_return ok_response();
}

http::Task<http::Response> discard_action(ApiState state, http::Request request) {
  const auto [remote, path] = CO_TRY_ANSWER(queue_request(state, request));
  // The remote client is asked first, and its answer has three cases. False means delivery has
  // begun, giving a conflict; true means the send was cancelled, so the store's discard is
  // skipped; no value sends the action on to discard_action.
  auto cancelled = CO_TRY_ANSWER(store_result(co_await remote->cancel_send(
      path.workspace.bucket_path, path.workspace.bucket_key, path.param)));
  if (cancelled && !*cancelled) {
    co_return ApiError::conflict("send is already delivering").into_response();
  }
  if (!cancelled) {
    auto discarded = CO_TRY_ANSWER(co_await on_bucket(
        path.workspace, [&](Bucket& bucket) { return bucket.discard_action(path.param); }));
    if (!discarded) co_return not_found("action", path.param).into_response();
  }
  replay_in_background(*remote, path.workspace);
  co_return ok_response();
}

http::Task<http::Response> resolve_action(ApiState state, http::Request request) {
  auto path = CO_TRY_ANSWER(path_request(request, "id"));
  auto body = CO_TRY_ANSWER(read_body<ResolveActionRequest>(request));
  if (body.choice != "local" && body.choice != "provider") {
    co_return ApiError::bad_request("choice must be local or provider").into_response();
  }
  auto remote = CO_TRY_ANSWER(require_device(state));
  // Every failure of a resolve is the caller's to correct, the store's own included.
  auto resolved = CO_TRY_ANSWER(refusal_result(co_await async::blocking([&]() -> Result<bool> {
    // This opens the workspace directly instead of through open_bucket, so that a failed open
    // stays a plain error and reaches refusal_result with the rest.
    auto bucket = TRY(path.workspace.open());
    return bucket.resolve_action(path.param, body.choice);
  })));
  if (!resolved) co_return not_found("action", path.param).into_response();
  if (body.choice == "local") co_await replay_now(*remote, path.workspace);
  co_return ok_response();
}

}  // namespace zarno::server::api
