/*
 * Holds the steps that mail handlers share: taking the workspace and path parameter from the
 * request, queuing an action, and replaying the queue to the hosted server. A change goes through
 * answer_change, which awaits its store work on the blocking pool, starts the replay if the work
 * succeeded on a device with a remote, and then answers. Store failures become API errors on the
 * way, while the outcome of a replay never reaches the response.
 */
#include "server/src/api/mail_request.hpp"

#include <format>

#include "platform/src/async/blocking.hpp"
#include "server/src/api/records.hpp"
#include "server/src/api/replay.hpp"
#include "server/src/api/store_failure.hpp"
#include "server/src/workspaces/remote_content.hpp"

namespace zarno::server::api {

ApiResult<Bucket> open_bucket(const Workspace& workspace) { return store_result(workspace.open()); }

Result<PathRequest> path_request(const http::Request& request, std::string_view name) {
  auto workspace = TRY(request.extensions().required<Workspace>());
  auto param = TRY(request.required_param(name));
  return PathRequest{std::move(workspace), std::move(param)};
}

Result<Workspace> request_workspace(const http::Request& request) {
  return request.extensions().required<Workspace>();
}

std::string thread_target(std::string_view thread) { return std::format("thread:{}", thread); }

ApiResult<void> queue_gesture(Bucket& bucket, std::string_view target,
                              const action::ActionIntent& intent) {
  TRY(store_result(bucket.enqueue_action(target, intent)));
  return {};
}

http::Task<http::Response> answer_change(ApiState state, Workspace workspace,
                                         std::move_only_function<ApiResult<void>()> work) {
  auto done = co_await async::blocking(std::move(work));
  // The work has returned by now, so a bucket it opened as its own local is closed, as the replay
  // requires.
  if (done && state.remote) replay_in_background(*state.remote, workspace);
  co_return ok_response(done);
}

void replay_in_background(const RemoteContent& remote, const Workspace& workspace) {
  replay_actions_in_background(remote, workspace.bucket_path, workspace.bucket_key);
}

http::Task<void> replay_now(RemoteContent remote, Workspace workspace) {
  // The queue itself shows what the replay achieved; its failure is not the caller's answer.
  [[maybe_unused]] auto replayed =
      co_await replay_actions(std::move(remote), workspace.bucket_path, workspace.bucket_key);
}

http::Response ok_response() { return http::Response::json(OkResponse{true}); }

http::Response ok_response(const ApiResult<void>& done) {
  if (!done) return done.error().into_response();
  return ok_response();
}

std::optional<std::string_view> text_view(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  // The view points into `text`, which must outlive it; a present but empty text gives an empty
  // view, not none.
  return *text;
}

}  // namespace zarno::server::api
